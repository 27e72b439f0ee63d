#pragma once

#include "PluginProcessor.h"

namespace checks
{
// Empty when every parameter holds a finite value inside its range and on its
// grid (0.01 for the floats, whole choices, 0 or 1 for the switch); otherwise
// says which parameter is wrong and how.
juce::String parameterFaults (TarnlowSpindrelAudioProcessor&);

// Empty when the engine holds the parameters' values, as it must once the
// processor has been prepared, and after every block: the processor copies
// the values into the engine at the start of each block.
juce::String engineFaults (TarnlowSpindrelAudioProcessor&);

// The same after one more block (one sample of silence) through the prepared
// processor: for checks made right after a change, before a host would play
// the next block.
juce::String engineFaultsAtTheNextBlock (TarnlowSpindrelAudioProcessor&);

// Every parameter's value in its own units, in host order.
std::vector<float> parameterValues (TarnlowSpindrelAudioProcessor&);

// Empty when the two lists are identical to the bit; otherwise the first difference.
juce::String differences (const std::vector<float>& expected, const std::vector<float>& actual);
} // namespace checks
