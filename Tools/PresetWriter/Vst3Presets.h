#pragma once

#include <juce_core/juce_core.h>

// VST3 hosts list preset files from a folder per vendor and plug-in
// (~/.vst3/presets/Tarnlow/Spindrel on Linux). Each file holds the plug-in's
// class ID and its component state, which only the built plug-in can say
// exactly: JUCE's wrapper adds data of its own after ours. So the built
// VST3 is loaded, given the preset, and asked for its state.
namespace Vst3Presets
{
bool writeInto (const juce::File& plugin, const juce::File& folder, juce::String& error);
}
