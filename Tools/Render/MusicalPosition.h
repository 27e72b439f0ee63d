#pragma once

#include <juce_core/juce_core.h>

// Positions in a project as hosts count them: quarter notes from the project
// start, or bars and beats counted from 1:1 with four beats to the bar.
namespace MusicalPosition
{
inline constexpr double beatsPerBar = 4.0;

// "9" or "-2.5" (quarter notes; below zero is a count-in before the project
// start), or "BAR:BEAT" with BAR a whole number from 1 and BEAT from 1 to
// below 5, fractions allowed: "1:1" is 0, "3:2" is 9, "2:1.5" is 4.5.
// On failure returns false and says why.
bool parse (const juce::String& text, double& quarterNotes, juce::String& error);

// "3:2 (9 quarter notes)", or "-2 quarter notes" before the project start.
juce::String describe (double quarterNotes);
} // namespace MusicalPosition
