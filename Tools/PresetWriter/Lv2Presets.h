#pragma once

#include <juce_core/juce_core.h>

// LV2 hosts find presets as pset:Preset resources in the bundle: each listed
// in manifest.ttl (so hosts see the name without loading more) and described
// in presets.ttl with the state the plug-in restores, under the key JUCE's
// LV2 wrapper saves its settings with.
namespace Lv2Presets
{
bool writeInto (const juce::File& bundle, juce::String& error);
}
