// Restores arbitrary bytes as a settings block. Whatever the bytes, nothing
// crashes, every parameter stays in its range and on its grid, and the block
// the plug-in then saves restores, in a fresh instance, to exactly the same
// values and saves to exactly the same bytes.

#include "FuzzSupport.h"
#include "ParameterChecks.h"

static juce::String textOf (const juce::MemoryBlock& block)
{
    return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8)
                               : juce::String();
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    TarnlowSpindrelAudioProcessor restored;
    restored.prepareToPlay (1000.0, 16); // as in a host; a low rate keeps the capture small
    restored.setStateInformation (data, (int) size);
    const auto fault = checks::parameterFaults (restored) + checks::engineFaultsAtTheNextBlock (restored);
    fuzz::require (fault.isEmpty(), "after restoring the input: " + fault);

    juce::MemoryBlock saved;
    restored.getStateInformation (saved);

    TarnlowSpindrelAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto difference = checks::differences (checks::parameterValues (restored), checks::parameterValues (fresh));
    fuzz::require (difference.isEmpty(), "a saved block restored to other values: " + difference);

    juce::MemoryBlock savedAgain;
    fresh.getStateInformation (savedAgain);
    fuzz::require (savedAgain == saved, "a saved block, restored and saved again, gave other bytes:\n"
                                            + textOf (saved) + "\n" + textOf (savedAgain));
    return 0;
}
