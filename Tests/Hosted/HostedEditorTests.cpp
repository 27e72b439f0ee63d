// The plug-in's own window, opened and closed by a host on a real X display,
// and typed into through the X server as a user types.

#include "HostedFormats.h"

namespace hosted
{
namespace
{
    // Windows open only on a display of the tests' own (CTest runs this suite
    // through Tests/Display/run_on_own_display.sh), never on the desktop of
    // whoever runs the tests.
    bool haveOwnDisplay()
    {
        const auto own = juce::SystemStats::getEnvironmentVariable ("SPINDREL_OWN_DISPLAY", {});
        return own.isNotEmpty() && own == juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    }

    const char* const noOwnDisplay = "these tests open windows, and run only on a display of their own: run them with ctest";

    // Gives the window time to be mapped and painted, as a host's message loop would.
    void runMessageLoopFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Runs xdotool, which sends its clicks and keys through the X server's
    // XTEST extension: they reach whichever window the server gives them to,
    // as a user's would.
    bool xdotool (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        if (! process.start (command, 0))
            return false;
        while (process.isRunning())
            runMessageLoopFor (10);
        return process.getExitCode() == 0;
    }

    juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    }
} // namespace

class HostedEditor : public HostedPlugin {};

TEST_P (HostedEditor, OpensAtTheEditorsOwnSizeAndClosesTwice)
{
    if (! haveOwnDisplay())
        GTEST_SKIP() << noOwnDisplay;
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "the display of our own does not answer";

    host::HostDriver direct;
    direct.instantiate();
    auto* ownEditor = direct.openEditor();
    ASSERT_NE (ownEditor, nullptr);
    const auto ownSize = ownEditor->getLocalBounds();
    direct.closeEditor();

    host::HostDriver wrapped (hostedFactory());
    wrapped.instantiate();
    wrapped.prepare (48000.0, 512);

    // Hosts open and close a plug-in window many times over an instance's life.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("opening " + juce::String (round + 1));
        auto* editor = wrapped.openEditor();
        ASSERT_NE (editor, nullptr) << "the host got no editor";

        // A plain window: native title bars need window-manager atoms that a bare Xvfb lacks.
        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessageLoopFor (300);

        EXPECT_NE (editor->getPeer(), nullptr) << "the window was not put on the display";
        EXPECT_EQ (editor->getLocalBounds(), ownSize) << "the hosted window is not the editor's own size";

        wrapped.closeEditor();
        runMessageLoopFor (100);
    }
}

// The value labels are typed into, so the plug-in's window, embedded in the
// host's, must take the keyboard when one is clicked. A click on the depth
// label, "42" and Return, all sent by the X server, reach the plug-in in the
// built bundle: the host sees depth at 42 %.
//
// VST3 only: JUCE's own LV2 hosting embeds the editor's window twice over,
// and there the clicks reach it (the ON key switches) but the keys do not, so
// a failure would not tell whether the plug-in or that host is at fault.
class HostedEditorKeyboard : public HostedPlugin {};

TEST_P (HostedEditorKeyboard, TypingIntoAValueLabelReachesThePlugin)
{
    if (! haveOwnDisplay())
        GTEST_SKIP() << noOwnDisplay;
    ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "the display of our own does not answer";

    host::HostDriver wrapped (hostedFactory());
    auto& instance = wrapped.instantiate();
    wrapped.prepare (48000.0, 512);
    auto* depth = parameterNamed (instance, "Depth");
    ASSERT_NE (depth, nullptr);
    ASSERT_EQ (depth->getValue(), 1.0f) << "depth does not start at its default, 100 %";

    auto* editor = wrapped.openEditor();
    ASSERT_NE (editor, nullptr) << "the host got no editor";
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessageLoopFor (500);
    ASSERT_NE (editor->getPeer(), nullptr);

    // The depth label's middle, in the editor at (320, 212), 64 x 13.
    const auto label = editor->getScreenPosition() + juce::Point<int> (320 + 32, 212 + 6);
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (label.x), juce::String (label.y) })) << "xdotool could not move the pointer";
    runMessageLoopFor (200);
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    runMessageLoopFor (500);
    ASSERT_TRUE (xdotool ({ "type", "--delay", "30", "42" }));
    runMessageLoopFor (200);
    ASSERT_TRUE (xdotool ({ "key", "Return" }));

    for (int i = 0; i < 100 && std::abs (depth->getValue() - 0.42f) > 1.0e-4f; ++i)
    {
        runMessageLoopFor (20);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        wrapped.process (block);
    }

    EXPECT_NEAR (depth->getValue(), 0.42f, 1.0e-4f) << "the host sees depth at " << depth->getCurrentValueAsText()
                                                   << " after typing 42 into its label";
    wrapped.closeEditor();
    runMessageLoopFor (100);
}

SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT (HostedEditor);
INSTANTIATE_TEST_SUITE_P (Bundles, HostedEditorKeyboard, ::testing::Values (formats[0]), formatName);
} // namespace hosted
