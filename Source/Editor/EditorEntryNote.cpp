// The note a value label shows beside it when what was typed is not what the
// parameter took.

#include "PluginEditor.h"

namespace
{
constexpr int paddingX = 8, height = 20, gapToLabel = 3, marginInWindow = 4;
} // namespace

using Editor = TarnlowSpindrelAudioProcessorEditor;

Editor::EntryNote::EntryNote()
{
    // Clicks go to whatever lies under it; a click anywhere dismisses it anyway.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

Editor::EntryNote::~EntryNote() = default;

void Editor::EntryNote::setFont (const juce::Font& newFont) { font = newFont; }

void Editor::EntryNote::show (const juce::Component& label, const juce::String& message)
{
    // Its title is what a screen reader finds if it walks onto it; the
    // announcement is what it reads out at once.
    setTitle (message);
    juce::AccessibilityHandler::postAnnouncement (message, juce::AccessibilityHandler::AnnouncementPriority::high);

    // Above the label, so neither the label nor the entry typed into it is
    // covered, and inside the window: the bottom row's outer labels sit close
    // to its edges.
    const auto width = juce::roundToInt (font.getStringWidthFloat (message)) + 2 * paddingX;
    auto area = juce::Rectangle<int> (width, height).withCentre (label.getBounds().getCentre());
    area.setY (label.getY() - gapToLabel - height);

    // In the window only while it shows, so the window's children are its
    // controls whenever no note is there.
    auto* window = label.getParentComponent();
    if (window == nullptr)
        return;

    window->addAndMakeVisible (this);
    setBounds (area.constrainedWithin (window->getLocalBounds().reduced (marginInWindow)));
    toFront (false);
    repaint();

    // A click from here on dismisses it: not the one that may have finished
    // the entry, which the desktop has counted already.
    clicksWhenShown = juce::Desktop::getInstance().getMouseButtonClickCounter();
    shownUntil = juce::Time::getMillisecondCounter() + (juce::uint32) millisecondsShown;
    startTimer (50);
}

void Editor::EntryNote::dismiss()
{
    stopTimer();
    if (auto* window = getParentComponent())
        window->removeChildComponent (this);
}

void Editor::EntryNote::timerCallback()
{
    if (juce::Desktop::getInstance().getMouseButtonClickCounter() != clicksWhenShown
        || juce::Time::getMillisecondCounter() >= shownUntil)
        dismiss();
}

// Dark as the knobs, with the focus mark's colour round it, so it reads on the
// light panel as something that belongs to the label being typed into.
void Editor::EntryNote::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xf01c1c1c));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (focusMarkColour);
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (getTitle(), getLocalBounds().reduced (paddingX, 0), juce::Justification::centred, false);
}
