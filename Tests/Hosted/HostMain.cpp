#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

namespace
{
// Xlib's default handler ends the process on any protocol error. JUCE swaps in
// a forgiving one only inside a JUCE application, and hosts install their own,
// since a plug-in window must not take the host down. Without a window manager
// some atoms JUCE asks for do not exist, so errors do happen on a bare Xvfb.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

// Runs the tests as a host application would: JUCE initialised for the whole
// run, X errors survived.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXError);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
