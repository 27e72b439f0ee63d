#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager and leak checks need the library initialised for the
// whole run, as a host would have it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
