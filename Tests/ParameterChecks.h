#pragma once

#include "PluginProcessor.h"

namespace checks
{
// Empty when every parameter holds a finite value inside its range and on its
// grid (0.01 for the floats, whole choices, 0 or 1 for the switch); otherwise
// says which parameter is wrong and how.
juce::String parameterFaults (TarnlowSpindrelAudioProcessor&);

// Empty when the engine holds the parameters' values, as it must once the
// processor has been prepared.
juce::String engineFaults (TarnlowSpindrelAudioProcessor&);

// Every parameter's value in its own units, in host order.
std::vector<float> parameterValues (TarnlowSpindrelAudioProcessor&);

// Empty when the two lists are identical to the bit; otherwise the first difference.
juce::String differences (const std::vector<float>& expected, const std::vector<float>& actual);
} // namespace checks
