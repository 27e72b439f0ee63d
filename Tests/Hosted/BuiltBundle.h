#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosted
{
// The plug-in as one format's bundle in the build folder (or where
// SPINDREL_VST3_BUNDLE or SPINDREL_LV2_BUNDLE say), found and loaded through
// JUCE's own hosting code, as a host that scans for plug-ins would.
class BuiltBundle
{
public:
    explicit BuiltBundle (const juce::String& formatName);
    ~BuiltBundle();

    // Every plug-in type the host found in the folder it was pointed at.
    const juce::OwnedArray<juce::PluginDescription>& foundTypes() const { return types; }

    // The one type that is ours; throws when the bundle did not yield it.
    const juce::PluginDescription& description() const;

    // A new instance, as a host makes one for a track; throws when loading fails.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512) const;

    // Where the host looked.
    juce::String location() const { return searchedLocation; }

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> types;
    juce::String searchedLocation;
};
} // namespace hosted
