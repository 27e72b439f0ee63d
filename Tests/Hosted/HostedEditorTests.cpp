// The plug-in's own window, opened and closed by a host on a real X display.

#include "HostedFormats.h"

namespace hosted
{
namespace
{
    bool haveDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
            && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // Gives the window time to be mapped and painted, as a host's message loop would.
    void runMessageLoopFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
} // namespace

class HostedEditor : public HostedPlugin {};

TEST_P (HostedEditor, OpensAtTheEditorsOwnSizeAndClosesTwice)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no X display: run under xvfb-run (scripts/test.sh does) to open the editor";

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

SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT (HostedEditor);
} // namespace hosted
