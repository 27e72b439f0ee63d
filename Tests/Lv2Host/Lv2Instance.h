#pragma once

// A small LV2 host of our own on lilv, the library most Linux LV2 hosts load
// plug-ins with: it finds the built bundle, instantiates the plug-in with the
// features a host gives (URID map, options, bounded block length), connects
// every port, and runs blocks with atom events on the control input, as a
// host's engine does. Nothing of JUCE is involved on this side.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace lv2host
{
// One key of a time:Position object with the atom type the host writes it as.
struct Long { int64_t value; };
struct Int { int32_t value; };
struct Float { float value; };
struct Double { double value; };
using AtomValue = std::variant<Long, Int, Float, Double>;

// A time:Position object, as the key names after "time:" (bar, barBeat, ...).
struct PositionObject
{
    int64_t frameOffset = 0; // within the block, as the event's time stamp
    std::vector<std::pair<std::string, AtomValue>> keys;
};

// What the host gives the plug-in: by default all a full host gives (Ardour,
// jalv); hosts built around control ports give less (Audacity, ecasound,
// lv2apply).
struct HostFeatures
{
    bool uridMap = true, options = true, boundedBlockLength = true;

    // How the largest block is written among the options.
    enum class BlockLength { int32, int64AsInt /* Audacity 3.2's */, none };
    BlockLength blockLength = BlockLength::int32;

    bool connectEventsIn = true, connectEventsOut = true;
};

// A patch:Set the plug-in wrote on its output: which property, what value.
struct PatchSet
{
    std::string property;
    float value = 0.0f;
};

class Lv2Instance
{
public:
    // Loads the plug-in with the given URI from that bundle folder (and
    // nowhere else), at this sample rate and largest block size. Throws if
    // lilv cannot find it or the plug-in refuses to be instantiated.
    Lv2Instance (const std::string& bundle, const std::string& uri, double sampleRate, int maxBlockSize,
                 const HostFeatures& = {});
    ~Lv2Instance();

    int numAudioInputs() const { return (int) audioInputs.size(); }
    int numAudioOutputs() const { return (int) audioOutputs.size(); }

    // One run() of numSamples: inputs are the channels' samples, outputs
    // receive the plug-in's. The objects go onto the control input in order.
    void run (const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int numSamples,
              const std::vector<PositionObject>& objects);

    // The input control port with this symbol, as a host's slider moves it;
    // it takes effect at the next run(). Throws if there is no such port.
    void setControl (const std::string& symbol, float value);
    float control (const std::string& symbol) const;

    // The patch:Set messages the plug-in wrote in the last run().
    std::vector<PatchSet> patchSetsOut();

    // The presets the bundle offers for the plug-in, by URI, with their labels.
    std::vector<std::pair<std::string, std::string>> presets() const;

    // Loads the preset as lilv reads it from the bundle and restores it into
    // the running plug-in, as a host's preset menu does: the plug-in's state,
    // and (setPorts) the control ports to the values the preset lists, as
    // jalv does. False if lilv could not read it.
    bool applyPreset (const std::string& presetUri, bool setPorts = true);

    // The plug-in's whole state as a host saves it with a project (with the
    // ports' values), and restoring one into the running plug-in without
    // touching the ports, as Ardour does (it sets the ports itself, at the
    // next block).
    struct StateFree { void operator() (LilvState* s) const { lilv_state_free (s); } };
    using SavedState = std::unique_ptr<LilvState, StateFree>;
    SavedState saveState();
    void restoreState (const SavedState&);

    // The value the plug-in saves under this state key, as a host saving a
    // project asks for it ("" when it saves none, or not as a string).
    std::string savedString (const std::string& key);

private:
    LV2_URID map (const char* uri);
    uint32_t controlPortIndex (const std::string& symbol) const;
    void writeObjects (const std::vector<PositionObject>& objects);

    struct WorldFree { void operator() (LilvWorld* w) const { lilv_world_free (w); } };
    std::unique_ptr<LilvWorld, WorldFree> world;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::map<std::string, LV2_URID> urids;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};
    int32_t maxBlock = 0, minBlock = 0, sequenceSize = 0;
    int64_t maxBlock64 = 0; // Audacity 3.2 writes the largest block as an atom:Int eight bytes long
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureData;
    std::vector<const LV2_Feature*> features;

    std::vector<uint32_t> audioInputs, audioOutputs;
    uint32_t controlIn = 0, controlOut = 0;
    bool hasEventsIn = false, hasEventsOut = false;
    std::vector<float> controlValues; // one per port; the unused entries stay 0
    std::vector<uint64_t> controlInBuffer, controlOutBuffer; // 8-byte aligned, as atoms need
};
} // namespace lv2host
