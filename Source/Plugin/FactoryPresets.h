#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The factory presets: one table, read by the tool that writes the LV2 and
// VST3 preset files at build time and by the renderer's --preset. Hosts list
// them from those files; the plug-in itself keeps a single unnamed program.
namespace FactoryPresets
{
struct Preset
{
    const char* name;        // as hosts list it, and as --preset takes it
    const char* description; // one line: the musical idea
    const char* speed;       // note divisions by name: the captured stretch
    const char* refresh;     // ... and the cycle, one gesture in each
    float depth, shape, offset, slice, input, mix, output; // in the parameters' own units
    bool on = true;
};

const std::vector<Preset>& all();

// The preset with this name in any letter case, or nullptr.
const Preset* find (const juce::String& name);

// The preset's value for a parameter ID, in that parameter's own units (a
// note division's index, 0 or 1 for the switch).
float plainValue (const Preset&, const juce::String& parameterID);

// Sets every parameter of the processor that the presets know to the
// preset's value, as a host's automation would. Returns false, changing
// nothing, if the processor lacks one of them.
bool apply (const Preset&, juce::AudioProcessor&);

// A name fit for a file or a URI: lower case, words joined by hyphens.
juce::String slug (const Preset&);
} // namespace FactoryPresets
