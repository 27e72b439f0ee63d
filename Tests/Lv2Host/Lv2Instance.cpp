/*
 * Hosts one LV2 plug-in through lilv. The constructor loads only the given bundle, builds the
 * features the HostFeatures ask for, instantiates the plug-in, sorts its ports into audio, control
 * and atom ports, connects the controls and atom buffers, and activates it. Each run() reconnects
 * audio to the caller's buffers, forges the position objects into the input sequence and resets
 * the output sequence's capacity. patchSetsOut() then parses what the plug-in wrote there. One
 * URID table (urids forward, uris backward, ids from 1) serves map, unmap, the forge, the state
 * calls and the parsing, so every URID the plug-in sees or returns means the same URI throughout.
 */
#include "Lv2Instance.h"

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cmath>

namespace lv2host
{
namespace
{
    // Frees each lilv node at scope end, including when the constructor throws part-way.
    struct NodeFree { void operator() (LilvNode* n) const { lilv_node_free (n); } };
    using Node = std::unique_ptr<LilvNode, NodeFree>;

    // 65536 bytes per atom buffer, held as 8192 uint64_t words; the same figure is announced as
    // sequenceSize.
    constexpr size_t controlBufferBytes = 1 << 16;

    std::string fileUri (std::string folder)
    {
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        return "file://" + folder;
    }
} // namespace

Lv2Instance::Lv2Instance (const std::string& bundle, const std::string& uri, double sampleRate, int maxBlockSize,
                          const HostFeatures& given)
    : world (lilv_world_new())
{
    // The built bundle alone, so that an installed copy in ~/.lv2 cannot answer in its place.
    const Node bundleUri { lilv_new_uri (world.get(), fileUri (bundle).c_str()) };
    lilv_world_load_bundle (world.get(), bundleUri.get());

    const Node pluginUri { lilv_new_uri (world.get(), uri.c_str()) };
    // The plugin pointer belongs to the world and stays valid only while world lives.
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), pluginUri.get());

    if (plugin == nullptr)
        throw std::runtime_error ("lilv found no " + uri + " in " + bundle);

    // The handle is this, and the lambda captures nothing, so it converts to the plain function
    // pointer LV2_URID_Map requires.
    mapFeatureData = { this, [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<Lv2Instance*> (h)->map (u); } };
    unmapFeatureData = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
                         {
                             auto& self = *static_cast<Lv2Instance*> (h);
                             // Ids start at 1, so id n names uris[n - 1]; 0 and ids never handed
                             // out give nullptr.
                             return id >= 1 && id <= self.uris.size() ? self.uris[id - 1].c_str() : nullptr;
                         } };

    // The options point at these members, so their values must outlive the instance.
    maxBlock = maxBlockSize;
    maxBlock64 = maxBlockSize;
    minBlock = 1;
    sequenceSize = (int32_t) controlBufferBytes;
    const auto intType = map (LV2_ATOM__Int);
    // With int64AsInt the maxBlockLength option is eight bytes under the atom:Int type; with none
    // it is left out entirely.
    if (given.blockLength == HostFeatures::BlockLength::int32)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock });
    else if (given.blockLength == HostFeatures::BlockLength::int64AsInt)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int64_t), intType, &maxBlock64 });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize });
    // The all-zero entry terminates the option array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    if (given.uridMap)
    {
        featureData.push_back ({ LV2_URID__map, &mapFeatureData });
        featureData.push_back ({ LV2_URID__unmap, &unmapFeatureData });
    }
    if (given.options)
        featureData.push_back ({ LV2_OPTIONS__options, options.data() });
    if (given.boundedBlockLength)
        featureData.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
    // The pointer list is built only after featureData is complete, since a later push_back could
    // reallocate and leave &f dangling.
    for (auto& f : featureData)
        features.push_back (&f);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
        throw std::runtime_error ("lilv could not instantiate " + uri);

    const Node audioClass { lilv_new_uri (world.get(), LV2_CORE__AudioPort) };
    const Node controlClass { lilv_new_uri (world.get(), LV2_CORE__ControlPort) };
    const Node atomClass { lilv_new_uri (world.get(), LV2_ATOM__AtomPort) };
    const Node inputClass { lilv_new_uri (world.get(), LV2_CORE__InputPort) };

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // controlValues gets its final size before any port is connected to &controlValues[i], and it
    // is never resized afterwards.
    controlValues.assign (numPorts, 0.0f);
    controlInBuffer.assign (controlBufferBytes / sizeof (uint64_t), 0);
    controlOutBuffer.assign (controlBufferBytes / sizeof (uint64_t), 0);

    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    // Every port connected: audio to the caller's buffers at run(), controls
    // to their defaults (enabled = 1, free-wheeling = 0), atoms to our buffers.
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.get());

        // If a plug-in has several atom ports in one direction, the last one seen is the one used.
        if (lilv_port_is_a (plugin, port, audioClass.get()))
            (isInput ? audioInputs : audioOutputs).push_back (i);
        else if (lilv_port_is_a (plugin, port, atomClass.get()))
        {
            (isInput ? controlIn : controlOut) = i;
            (isInput ? hasEventsIn : hasEventsOut) = true;
        }
        else if (lilv_port_is_a (plugin, port, controlClass.get()))
        {
            controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controlValues[i]);
        }
    }

    // A host that knows no atom ports leaves them unconnected.
    hasEventsIn = hasEventsIn && given.connectEventsIn;
    hasEventsOut = hasEventsOut && given.connectEventsOut;
    // Atom ports the HostFeatures exclude are left unconnected.
    if (hasEventsIn)
        lilv_instance_connect_port (instance, controlIn, controlInBuffer.data());
    if (hasEventsOut)
        lilv_instance_connect_port (instance, controlOut, controlOutBuffer.data());
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    // The instance is deactivated before it is freed. world, declared first, is destroyed last, so
    // it is still alive here.
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

std::vector<std::pair<std::string, std::string>> Lv2Instance::presets() const
{
    std::vector<std::pair<std::string, std::string>> found;
    const Node presetClass { lilv_new_uri (world.get(), LV2_PRESETS__Preset) };
    const Node labelKey { lilv_new_uri (world.get(), LILV_NS_RDFS "label") };
    auto* related = lilv_plugin_get_related (plugin, presetClass.get());

    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // Loads the preset's own data, so that its rdfs:label is in the world. A preset without a
        // label gets "".
        lilv_world_load_resource (world.get(), preset);
        const Node label { lilv_world_get (world.get(), preset, labelKey.get(), nullptr) };
        found.emplace_back (lilv_node_as_uri (preset), label != nullptr ? lilv_node_as_string (label.get()) : "");
    }
    lilv_nodes_free (related);
    return found;
}

bool Lv2Instance::applyPreset (const std::string& presetUri, bool setPorts)
{
    const Node preset { lilv_new_uri (world.get(), presetUri.c_str()) };
    // The state is read with this instance's map, so its URIDs agree with the ones the plug-in was
    // given.
    auto* state = lilv_state_new_from_world (world.get(), &mapFeatureData, preset.get());
    if (state == nullptr)
        return false;
    const auto setPortValue = [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& host = *static_cast<Lv2Instance*> (self);
        // Port values of atom:Float or atom:Double are applied; other types are skipped.
        // setControl throws on an unknown symbol.
        if (type == host.map (LV2_ATOM__Float) && size == sizeof (float))
            host.setControl (symbol, *static_cast<const float*> (value));
        else if (type == host.map (LV2_ATOM__Double) && size == sizeof (double))
            host.setControl (symbol, (float) *static_cast<const double*> (value));
    };
    // The unary + turns the lambda into a function pointer. Passing null instead skips the ports
    // and restores only the plug-in's state.
    lilv_state_restore (state, instance, setPorts ? +setPortValue : nullptr, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

Lv2Instance::SavedState Lv2Instance::saveState()
{
    // Port values come from controlValues as floats, so they are what setControl or a preset last
    // set.
    const auto portValue = [] (const char* symbol, void* self, uint32_t* size, uint32_t* type) -> const void*
    {
        auto& host = *static_cast<Lv2Instance*> (self);
        *size = sizeof (float);
        *type = host.map (LV2_ATOM__Float);
        return &host.controlValues[host.controlPortIndex (symbol)];
    };
    // No directories are given for files, and the flags ask for plain, portable values.
    return SavedState (lilv_state_new_from_instance (plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr, nullptr,
                                                     portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()));
}

void Lv2Instance::restoreState (const SavedState& state)
{
    // The null callback leaves the ports untouched.
    lilv_state_restore (state.get(), instance, nullptr, nullptr, 0, features.data());
}

uint32_t Lv2Instance::controlPortIndex (const std::string& symbol) const
{
    // Any port matches by symbol, not only control ports. Its index still falls inside
    // controlValues, which has one entry per port.
    const Node symbolNode { lilv_new_string (world.get(), symbol.c_str()) };
    const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode.get());
    if (port == nullptr)
        throw std::invalid_argument ("the plug-in has no port with the symbol " + symbol);
    return lilv_port_get_index (plugin, port);
}

void Lv2Instance::setControl (const std::string& symbol, float value)
{
    controlValues[controlPortIndex (symbol)] = value;
}

float Lv2Instance::control (const std::string& symbol) const
{
    return controlValues[controlPortIndex (symbol)];
}

std::vector<PatchSet> Lv2Instance::patchSetsOut()
{
    std::vector<PatchSet> found;
    if (! hasEventsOut)
        return found;

    // Read after run(). The plug-in has replaced the capacity that run() wrote with the size it
    // actually used.
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (controlOutBuffer.data());
    const auto setType = map (LV2_PATCH__Set), property = map (LV2_PATCH__property), value = map (LV2_PATCH__value);
    const auto objectType = map (LV2_ATOM__Object), uridType = map (LV2_ATOM__URID), floatType = map (LV2_ATOM__Float);

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != objectType)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != setType)
            continue;

        const LV2_Atom* key = nullptr;
        const LV2_Atom* number = nullptr;
        // The zero ends the key list. Keys the object lacks leave their pointers null.
        lv2_atom_object_get (object, property, &key, value, &number, 0);
        if (key != nullptr && key->type == uridType && number != nullptr && number->type == floatType)
        {
            const auto id = reinterpret_cast<const LV2_Atom_URID*> (key)->body;
            // A URID not in the table yields an empty property name.
            found.push_back ({ id >= 1 && id <= uris.size() ? uris[id - 1] : std::string(),
                               reinterpret_cast<const LV2_Atom_Float*> (number)->body });
        }
    }
    return found;
}

std::string Lv2Instance::savedString (const std::string& key)
{
    // Calls the plug-in's state interface directly, without lilv_state, to see each stored key.
    const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    if (interface == nullptr)
        return {};

    struct Wanted { LV2_URID key, stringType; std::string value; };
    Wanted wanted { map (key.c_str()), map (LV2_ATOM__String), {} };
    // Keeps only a string stored under the wanted key, and the last such one wins. It reports
    // success for every key, so the plug-in goes on saving the rest.
    const auto store = [] (LV2_State_Handle handle, uint32_t k, const void* value, size_t size, uint32_t type, uint32_t) -> LV2_State_Status
    {
        auto& w = *static_cast<Wanted*> (handle);
        if (k == w.key && type == w.stringType && size > 0)
            w.value.assign (static_cast<const char*> (value), size - 1); // without the terminating zero
        return LV2_STATE_SUCCESS;
    };
    interface->save (lilv_instance_get_handle (instance), store, &wanted, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
    return wanted.value;
}

LV2_URID Lv2Instance::map (const char* uri)
{
    // emplace inserts only a new URI, with the next id. The first URI gets 1, the second 2, and a
    // repeat returns its existing id.
    const auto [it, added] = urids.emplace (uri, (LV2_URID) uris.size() + 1);
    if (added)
        uris.emplace_back (uri);
    return it->second;
}

void Lv2Instance::writeObjects (const std::vector<PositionObject>& objects)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapFeatureData);
    // Each run starts the input sequence over, so the previous run's events are overwritten.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlInBuffer.data()), controlBufferBytes);

    LV2_Atom_Forge_Frame sequence;
    // Unit 0 makes the events' time stamps frame offsets within the block.
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    const auto timeKey = [this] (const std::string& name) { return map ((std::string (LV2_TIME_PREFIX) + name).c_str()); };

    for (const auto& object : objects)
    {
        // Offsets and order are taken as given; nothing sorts or bounds them here.
        lv2_atom_forge_frame_time (&forge, object.frameOffset);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object (&forge, &frame, 0, map (LV2_TIME__Position));

        for (const auto& [name, value] : object.keys)
        {
            lv2_atom_forge_key (&forge, timeKey (name));

            if (const auto* l = std::get_if<Long> (&value))
                lv2_atom_forge_long (&forge, l->value);
            else if (const auto* i = std::get_if<Int> (&value))
                lv2_atom_forge_int (&forge, i->value);
            else if (const auto* f = std::get_if<Float> (&value))
                lv2_atom_forge_float (&forge, f->value);
            else
                lv2_atom_forge_double (&forge, std::get<Double> (value).value);
        }

        lv2_atom_forge_pop (&forge, &frame);
    }

    lv2_atom_forge_pop (&forge, &sequence);
}

void Lv2Instance::run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int numSamples,
                       const std::vector<PositionObject>& objects)
{
    if ((int) inputs.size() != numAudioInputs() || (int) outputs.size() != numAudioOutputs())
        throw std::invalid_argument ("channel counts do not match the plug-in's audio ports");

    // maxBlock holds the constructor's size even when no maxBlockLength option was announced.
    if (numSamples > maxBlock)
        throw std::invalid_argument ("block longer than the largest announced");

    // Audio is reconnected on every run because the caller's buffers can move between runs.
    for (size_t i = 0; i < inputs.size(); ++i)
        lilv_instance_connect_port (instance, audioInputs[i], const_cast<float*> (inputs[i]));
    for (size_t i = 0; i < outputs.size(); ++i)
        lilv_instance_connect_port (instance, audioOutputs[i], outputs[i]);

    // An empty object list is allowed without an atom input; any objects then throw.
    if (hasEventsIn)
        writeObjects (objects);
    else if (! objects.empty())
        throw std::invalid_argument ("events for an input port left unconnected");

    // The output sequence: its capacity in the atom's size, as LV2 asks of a host.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (controlOutBuffer.data());
    out->atom.type = 0;
    // Capacity excludes the 8-byte header: 65536 - 8 = 65528 bytes for the body.
    out->atom.size = (uint32_t) (controlBufferBytes - sizeof (LV2_Atom));

    lilv_instance_run (instance, (uint32_t) numSamples);
}
} // namespace lv2host
