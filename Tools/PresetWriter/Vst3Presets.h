#pragma once

#include <juce_core/juce_core.h>

// VST3 hosts list preset files from a folder per vendor and plug-in
// (~/.vst3/presets/Tarnlow/Spindrel on Linux). Each file holds the plug-in's
// class ID and its component state: here the settings block the plug-in
// saves, which JUCE's VST3 wrapper hands to it on loading. The built VST3 is
// loaded first, so that a build whose plug-in cannot be loaded fails here.
namespace Vst3Presets
{
bool writeInto (const juce::File& plugin, const juce::File& folder, juce::String& error);
}
