#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading parameter values typed on the command line, and listing the
// parameters, through each parameter's own texts so that what a user types
// matches what the plug-in shows.
namespace ParameterText
{
struct Parsed
{
    float normalised = 0.0f;
    juce::String note; // set when the value was held inside the range
};

// Converts VALUE with the parameter's own text-to-value function, but refuses
// texts that function would quietly read as something else: a float without a
// leading number or with a foreign unit, a division name that is not in the
// list, an on/off word it does not know. Returns false and says why on failure.
bool parse (juce::RangedAudioParameter&, const juce::String& valueText, Parsed& result, juce::String& error);

// One line per parameter (ID, name, range, default and its text), then the
// note divisions with their lengths.
juce::String listing (juce::AudioProcessor&);
} // namespace ParameterText
