#include "Vst3Presets.h"

#include "FactoryPresets.h"
#include "PresetState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace Vst3Presets
{
namespace
{
    std::unique_ptr<juce::AudioPluginInstance> load (juce::VST3PluginFormat& format, const juce::File& plugin, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, plugin.getFullPathName());

        for (auto* type : types)
            if (type->name == "Spindrel")
                return format.createInstanceFromDescription (*type, 48000.0, 512, error);

        error = "no plug-in named Spindrel in " + plugin.getFullPathName();
        return nullptr;
    }

    // JUCE's VST3 hosting takes and gives state as this XML, the component's
    // own bytes in base64 inside.
    juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    // The class ID JUCE's VST3 wrapper gives the component, from our
    // manufacturer and plug-in codes.
    Steinberg::FUID componentClassId()
    {
        return Steinberg::FUID (0xABCDEF01, 0x9182FAEB, SPINDREL_MANUFACTURER_CODE, SPINDREL_PLUGIN_CODE);
    }

    juce::String metaInfo (const FactoryPresets::Preset& preset)
    {
        juce::XmlElement xml ("MetaInfo");
        const auto attribute = [&] (const char* id, const juce::String& value)
        {
            auto* a = xml.createNewChildElement ("Attr");
            a->setAttribute ("id", id);
            a->setAttribute ("value", value);
            a->setAttribute ("type", "string");
        };
        attribute ("MediaType", "VstPreset");
        attribute ("PlugInName", "Spindrel");
        attribute ("PlugInCategory", "Fx");
        attribute ("Name", preset.name);
        attribute ("Comment", preset.description);
        return xml.toString (juce::XmlElement::TextFormat().withoutHeader());
    }
} // namespace

bool writeInto (const juce::File& plugin, const juce::File& folder, juce::String& error)
{
    juce::VST3PluginFormat format;
    auto instance = load (format, plugin, error);
    if (instance == nullptr)
        return false;

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    auto* component = visitor.component;
    if (component == nullptr || ! folder.createDirectory())
    {
        error = component == nullptr ? "the loaded VST3 offers no component" : "cannot make " + folder.getFullPathName();
        return false;
    }

    // A renamed or dropped preset must not linger from an earlier build.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (const auto& preset : FactoryPresets::all())
    {
        const auto state = hostStateHolding (presetState (preset));
        instance->setStateInformation (state.getData(), (int) state.getSize());

        Steinberg::MemoryStream stream;
        const auto meta = metaInfo (preset);
        if (! Steinberg::Vst::PresetFile::savePreset (&stream, componentClassId(), component, nullptr,
                                                      meta.toRawUTF8(), (Steinberg::int32) meta.getNumBytesAsUTF8()))
        {
            error = "the plug-in gave no state for " + juce::String (preset.name);
            return false;
        }

        const auto file = folder.getChildFile (juce::String (preset.name) + ".vstpreset");
        if (! file.replaceWithData (stream.getData(), (size_t) stream.getSize()))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
    }
    return true;
}
} // namespace Vst3Presets
