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
    // Loaded once, so a build whose VST3 cannot be loaded writes no presets for it.
    juce::VST3PluginFormat format;
    if (load (format, plugin, error) == nullptr)
        return false;

    if (! folder.createDirectory())
    {
        error = "cannot make " + folder.getFullPathName();
        return false;
    }

    // A renamed or dropped preset must not linger from an earlier build.
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        old.deleteFile();

    for (const auto& preset : FactoryPresets::all())
    {
        // The settings block alone: JUCE's VST3 wrapper appends a record of
        // the host's bypass to the component state it saves, and a preset
        // holding one would switch the bypass as it loads. Without it the
        // wrapper hands the block to the plug-in and leaves the bypass be.
        const auto settings = presetState (preset);
        Steinberg::MemoryStream component (const_cast<void*> (settings.getData()), (Steinberg::TSize) settings.getSize());

        Steinberg::MemoryStream stream;
        const auto meta = metaInfo (preset);
        if (! Steinberg::Vst::PresetFile::savePreset (&stream, componentClassId(), &component, nullptr,
                                                      meta.toRawUTF8(), (Steinberg::int32) meta.getNumBytesAsUTF8()))
        {
            error = "could not write the preset " + juce::String (preset.name);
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
