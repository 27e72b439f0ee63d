#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Reading parameter values typed on the command line, and listing the
// parameters, through each parameter's own texts so that what a user types
// matches what the plug-in shows.
//
// One rule for every parameter: a value is accepted in each form the editor
// and the host show it and each form the listing prints, and a value outside
// the parameter's range is refused, as a tempo outside 20 to 999 BPM is.
// - note divisions: the name ("1/8 D", "2 bars": any letter case) or its index
//   in the listing (0 to 19);
// - the switch: 0 or 1, off or on (also no or yes, false or true), any case;
// - any other: a number, with or without its unit (% or dB, as the editor
//   shows it; any case, with or without a space): "50", "50%", "50.00 %".
namespace ParameterText
{
// Converts VALUE to the parameter's normalised value. Returns false and says
// why when the text is none of the forms above or lies outside the range.
bool parse (juce::RangedAudioParameter&, const juce::String& valueText, float& normalised, juce::String& error);

// The unit the editor shows after this parameter's number ("%", "dB"), or
// nothing for the divisions and the switch.
juce::String unitOf (juce::RangedAudioParameter&);

// One line per parameter (ID, name, range, default as a number and as the
// editor shows it), then the note divisions with their lengths.
juce::String listing (juce::AudioProcessor&);
} // namespace ParameterText
