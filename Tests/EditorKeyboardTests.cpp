// The editor without a mouse, and as screen readers and tired eyes meet it:
// Tab order, focus marks, the keys of the power key and the knobs (each press
// one gesture for the host), the controls' accessible names and values, and
// the contrast of text typed into a value label. Keys go through the window
// as the windowing system sends them.

#include "EditorFixture.h"

#include <cmath>
#include <map>

using namespace editortest;

namespace
{
int gesturesOnOtherParameters (const HostEars& host, int index)
{
    int others = 0;
    for (const auto& [i, count] : host.begins)
        others += i != index ? count : 0;
    return others;
}

// WCAG 2 relative luminance and contrast ratio.
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

class EditorKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (open.editor->getPeer() != nullptr);

        // The window that closed with the last test hands the X focus around
        // for a while; keyboard tests need it settled on this one.
        pump (300);
        for (int i = 0; i < 200 && ! open.editor->getPeer()->isFocused(); ++i)
            pump (10);
        ASSERT_TRUE (open.editor->getPeer()->isFocused()) << "the test window did not get the keyboard focus";

        // On opening the focus is on the editor itself, or nowhere until the window is used.
        ASSERT_TRUE (focusedControl() == nullptr || focusedControl() == open.editor.get())
            << nameOf (focusedControl()) << " took the focus on opening";

        // As after a click on the bare panel (JUCE takes the focus only while
        // the window has the X focus, so this waits out its comings and goings).
        focusOn (*open.editor);
        ASSERT_EQ (focusedControl(), open.editor.get()) << "the editor did not take the focus";
    }

    // Gives a component the focus and waits until it has held it for a while.
    void focusOn (juce::Component& c)
    {
        for (int i = 0, held = 0; i < 300 && held < 15; ++i)
        {
            if (focusedControl() != &c || ! open.editor->getPeer()->isFocused())
            {
                held = 0;
                c.grabKeyboardFocus();
            }
            else
            {
                ++held;
            }
            pump (10);
        }
    }

    // The first Tab moves the focus off the editor. Under a bare X server the
    // window can be without the X focus for a moment, and JUCE then refuses
    // any focus change: such a press is tried again, at most twice.
    void tabIntoThePanel()
    {
        for (int attempt = 0; attempt < 3 && focusedControl() == open.editor.get(); ++attempt)
            press (juce::KeyPress::tabKey);
    }

    // Presses a key and lets the window settle: under a bare X server the
    // window may drop and regain the X focus once more after it first has it,
    // and JUCE then hands the focus back to where it was.
    //
    // Without a window manager the window can also lose and regain the X focus
    // a moment after the press, and JUCE then hands the focus to the editor
    // itself. No key of ours moves the focus from a control to the editor, so
    // that is the display's doing: the control gets the focus back and the
    // press is tried again, at most twice.
    void press (int keyCode)
    {
        auto* before = focusedControl();

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            open.key (keyCode);
            pump (30);
            for (int i = 0; i < 50 && juce::Component::getCurrentlyFocusedComponent() == nullptr; ++i)
                pump (10);

            const bool lostToTheDisplay = before != nullptr && before != open.editor.get() && focusedControl() == open.editor.get();
            if (! lostToTheDisplay)
                return;

            focusOn (*before);
        }
    }

    // The control that has the keyboard focus; a label's in-place editor counts as its label.
    juce::Component* focusedControl()
    {
        auto* c = juce::Component::getCurrentlyFocusedComponent();
        while (c != nullptr && c != open.editor.get() && c->getParentComponent() != open.editor.get())
            c = c->getParentComponent();
        return c;
    }

    juce::String nameOf (juce::Component* c)
    {
        if (c == open.editor.get())
            return "the editor";
        if (c == &open.powerButton())
            return "on";
        for (const auto& id : knobOrder)
        {
            if (c == &open.slider (id))
                return id + " knob";
            if (c == &open.label (id))
                return id + " label";
        }
        return c == nullptr ? "nothing" : "another component";
    }

    // Pixels of the editor's picture, in the given area, near the focus mark's colour.
    int focusMarkPixelsIn (juce::Rectangle<int> area)
    {
        const auto image = open.editor->createComponentSnapshot (area);
        const auto mark = TarnlowSpindrelAudioProcessorEditor::focusMarkColour;
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += (std::abs (c.getRed() - mark.getRed()) + std::abs (c.getGreen() - mark.getGreen())
                          + std::abs (c.getBlue() - mark.getBlue())) < 40 ? 1 : 0;
            }
        return count;
    }

    OpenEditor open;
};
} // namespace

// The panel reads left to right, top to bottom: the left platter, the power
// key and the four knobs between the platters, the right platter, then the
// bottom row; each knob just before its value label. Tab goes round.
TEST_F (EditorKeyboard, TabWalksThePanelInReadingOrder)
{
    const juce::StringArray expected { "speed knob", "speed label", "on",
                                       "depth knob", "depth label", "shape knob", "shape label",
                                       "offset knob", "offset label", "slice knob", "slice label",
                                       "refresh knob", "refresh label",
                                       "input knob", "input label", "mix knob", "mix label",
                                       "output knob", "output label", "speed knob" };
    tabIntoThePanel();
    juce::StringArray walked { nameOf (focusedControl()) };
    while (walked.size() < expected.size())
    {
        press (juce::KeyPress::tabKey);
        walked.add (nameOf (focusedControl()));
    }

    EXPECT_EQ (walked.joinIntoString (", "), expected.joinIntoString (", "));

    // Shift+Tab walks back, round the end as well.
    juce::StringArray back;
    for (int i = 0; i < 3; ++i)
    {
        open.editor->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        pump (30);
        back.add (nameOf (focusedControl()));
    }
    EXPECT_EQ (back.joinIntoString (", "), "output label, output knob, mix label");
    EXPECT_EQ (open.plain (speedID), 7.0f) << "walking through the labels changed a value";
    EXPECT_EQ (open.plain (depthID), 100.0f) << "walking through the labels changed a value";
}

// Every control the keyboard reaches shows it with a mark in the focus colour,
// and loses it when the focus moves on. A mouse click leaves the focus alone.
TEST_F (EditorKeyboard, TheFocusedControlAndOnlyItShowsTheFocusMark)
{
    std::vector<juce::Component*> controls { &open.slider (speedID), &open.label (speedID), &open.powerButton() };
    for (const auto& id : { depthID, shapeID, offsetID, sliceID, refreshID, inputID, mixID, outputID })
    {
        controls.push_back (&open.slider (id));
        controls.push_back (&open.label (id));
    }

    pump (50);
    EXPECT_EQ (focusMarkPixelsIn (open.editor->getLocalBounds()), 0) << "a focus mark before any key";

    for (auto* control : controls)
    {
        if (control == controls.front())
            tabIntoThePanel();
        else
            press (juce::KeyPress::tabKey);
        pump (20);
        ASSERT_EQ (focusedControl(), control) << nameOf (control) << " should have the focus, " << nameOf (focusedControl()) << " has it";

        const auto area = control->getBounds();
        EXPECT_GE (focusMarkPixelsIn (area), 20) << nameOf (control) << " shows no focus mark";
        EXPECT_EQ (focusMarkPixelsIn (open.editor->getLocalBounds()) - focusMarkPixelsIn (area), 0)
            << "a focus mark outside " << nameOf (control);
    }

    // Clicking the bare panel hands the focus back to the editor: no mark anywhere.
    open.click ({ 10.0f, 490.0f });
    pump (50);
    EXPECT_EQ (focusMarkPixelsIn (open.editor->getLocalBounds()), 0) << "a mark after clicking the panel";

    // Mouse use of the knobs and the power key takes no focus and shows no mark.
    open.clickCentreOf (open.slider (mixID));
    open.clickCentreOf (open.powerButton());
    pump (50);
    EXPECT_NE (focusedControl(), &open.slider (mixID));
    EXPECT_NE (focusedControl(), &open.powerButton());
    EXPECT_EQ (focusMarkPixelsIn (open.editor->getLocalBounds()), 0) << "a mark after mouse clicks";
}

TEST_F (EditorKeyboard, SpaceAndReturnToggleOnEachAsOneGesture)
{
    focusOn (open.powerButton());
    ASSERT_EQ (focusedControl(), &open.powerButton());
    HostEars host (open.processor);

    open.key (juce::KeyPress::spaceKey);
    pump (50);
    EXPECT_EQ (open.plain (onID), 0.0f) << "Space did not switch the effect off";
    focusOn (open.powerButton());

    open.key (juce::KeyPress::returnKey);
    pump (50);
    EXPECT_EQ (open.plain (onID), 1.0f) << "Return did not switch the effect on";

    EXPECT_EQ (host.begins[0], 2);
    EXPECT_EQ (host.ends[0], 2);
    EXPECT_EQ (gesturesOnOtherParameters (host, 0), 0);
}

// Arrows move a focused knob by a fine step, Page Up/Down by a coarse one,
// Home and End to its range's ends. Each press that moves it reaches the
// host as one gesture around one change; a press at the end of the range
// changes nothing and sends no gesture.
TEST_F (EditorKeyboard, KnobKeysMoveTheParameterEachPressOneGesture)
{
    struct Case
    {
        const juce::String& id;
        float from;
        int key;
        float expected;
    };
    const Case cases[] {
        { depthID, 50.0f, juce::KeyPress::upKey, 51.0f },
        { depthID, 50.0f, juce::KeyPress::rightKey, 51.0f },
        { depthID, 50.0f, juce::KeyPress::downKey, 49.0f },
        { depthID, 50.0f, juce::KeyPress::leftKey, 49.0f },
        { shapeID, 50.0f, juce::KeyPress::pageUpKey, 60.0f },
        { offsetID, 5.0f, juce::KeyPress::pageDownKey, 0.0f },
        { sliceID, 0.0f, juce::KeyPress::homeKey, -100.0f },
        { sliceID, 0.0f, juce::KeyPress::endKey, 100.0f },
        { inputID, 0.0f, juce::KeyPress::upKey, 0.5f },
        { outputID, 0.0f, juce::KeyPress::pageDownKey, -3.0f },
        { speedID, 7.0f, juce::KeyPress::pageUpKey, 10.0f },   // "1/16" to "1/8"
        { refreshID, 16.0f, juce::KeyPress::downKey, 15.0f },  // "1/2" to "1/2 T"
        { mixID, 100.0f, juce::KeyPress::upKey, 100.0f },      // already at the end
        { mixID, 100.0f, juce::KeyPress::endKey, 100.0f },
    };

    for (const auto& c : cases)
    {
        const auto what = c.id + " from " + juce::String (c.from) + " by " + juce::KeyPress (c.key).getTextDescription();
        open.setPlain (c.id, c.from);
        focusOn (open.slider (c.id));

        HostEars host (open.processor);
        open.key (c.key);
        pump();

        const auto index = hostIndexOf (c.id);
        const auto moved = c.expected != c.from;
        EXPECT_NEAR (open.plain (c.id), c.expected, 1.0e-4f) << what;
        EXPECT_EQ (host.begins[index], moved ? 1 : 0) << what;
        EXPECT_EQ (host.ends[index], moved ? 1 : 0) << what;
        EXPECT_EQ (host.changes[index], moved ? 1 : 0) << what;
        EXPECT_EQ (gesturesOnOtherParameters (host, index), 0) << what;
        EXPECT_NEAR (open.slider (c.id).getValue(), c.expected, 1.0e-4) << what << ": the knob did not follow";
    }

    // The value label follows the knob as it does for a drag.
    open.setPlain (outputID, 0.0f);
    focusOn (open.slider (outputID));
    open.key (juce::KeyPress::downKey);
    pump();
    EXPECT_EQ (open.label (outputID).getText(), "-0.50 dB");
}

// Finishing an entry with Return or Escape leaves the keyboard focus on its
// label, so the walk goes on from there: Tab, Tab and Right after the speed
// label reach the power key, then the depth knob, and move depth one step.
// (The focus used to be dropped, and that Tab started the walk over.) Return
// on the label opens its entry again.
TEST_F (EditorKeyboard, FinishingAnEntryKeepsThePlaceInTheWalk)
{
    struct Case
    {
        int finishingKey;
        const char* typed;
        float speedAfter;
    };
    const Case cases[] {
        { juce::KeyPress::returnKey, "1/8 D", 11.0f },
        { juce::KeyPress::escapeKey, "1/4", 11.0f },
        { juce::KeyPress::returnKey, "1/4", 13.0f },
    };

    for (const auto& c : cases)
    {
        const auto what = "\"" + juce::String (c.typed) + "\" and " + juce::KeyPress (c.finishingKey).getTextDescription();
        SCOPED_TRACE (what);
        open.setPlain (depthID, 50.0f);
        focusOn (open.slider (speedID));
        press (juce::KeyPress::tabKey);
        ASSERT_EQ (focusedControl(), &open.label (speedID)) << nameOf (focusedControl()) << " has the focus";
        ASSERT_TRUE (open.label (speedID).isBeingEdited()) << "Tab onto the label did not open its entry";

        open.type (c.typed);
        press (c.finishingKey);
        EXPECT_FALSE (open.label (speedID).isBeingEdited());
        EXPECT_EQ (open.plain (speedID), c.speedAfter);
        EXPECT_EQ (nameOf (focusedControl()), "speed label") << "the focus left the label";

        press (juce::KeyPress::tabKey);
        EXPECT_EQ (nameOf (focusedControl()), "on");
        press (juce::KeyPress::tabKey);
        EXPECT_EQ (nameOf (focusedControl()), "depth knob");
        press (juce::KeyPress::rightKey);
        EXPECT_EQ (open.plain (depthID), 51.0f) << "Right after the walk did not reach the depth knob";
    }

    // Back on a label whose entry is closed, Return opens it.
    focusOn (open.slider (speedID));
    press (juce::KeyPress::tabKey);
    press (juce::KeyPress::escapeKey);
    ASSERT_EQ (nameOf (focusedControl()), "speed label");
    press (juce::KeyPress::returnKey);
    EXPECT_TRUE (open.label (speedID).isBeingEdited()) << "Return on the label did not open its entry";
    press (juce::KeyPress::escapeKey);
}

// A screen reader names each control as the host names its parameter and
// reads its value as the host's value text.
TEST_F (EditorKeyboard, ScreenReadersReadTheHostsNamesAndValueTexts)
{
    open.setPlain (speedID, 11.0f);
    open.setPlain (depthID, 37.5f);
    open.setPlain (sliceID, -12.25f);
    open.setPlain (outputID, -6.0f);
    open.setPlain (onID, 0.0f);
    pump();

    for (const auto& id : knobOrder)
    {
        auto* parameter = open.processor.treeState.getParameter (id);
        auto* handler = open.slider (id).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << id;
        ASSERT_NE (handler->getValueInterface(), nullptr) << id;
        EXPECT_EQ (handler->getTitle(), parameter->getName (64)) << id << " knob";
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), parameter->getCurrentValueAsText())
            << id << " knob";

        // A label reads as its text; its help, and the title of its in-place editor, name the parameter.
        auto* labelHandler = open.label (id).getAccessibilityHandler();
        ASSERT_NE (labelHandler, nullptr) << id;
        EXPECT_EQ (labelHandler->getHelp(), parameter->getName (64)) << id << " label";
        open.clickCentreOf (open.label (id));
        pump();
        auto* textEditor = open.label (id).getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr) << id;
        EXPECT_EQ (textEditor->getAccessibilityHandler()->getTitle(), parameter->getName (64)) << id << " entry";
        open.key (juce::KeyPress::escapeKey);
        pump();
    }

    auto* on = open.processor.treeState.getParameter (onID);
    auto* handler = open.powerButton().getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getTitle(), on->getName (64));
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), on->getCurrentValueAsText());
    EXPECT_EQ (on->getCurrentValueAsText(), "Off");
}

// What is typed into a value label stands on the panel itself (the in-place
// editor keeps the clear ground), so its colours are measured against the
// panel's pixels under each label: plain text and selected text must both
// reach a contrast of 4.5 : 1.
TEST_F (EditorKeyboard, TypedTextIsReadableOnThePanel)
{
    for (const auto& id : knobOrder)
    {
        auto& label = open.label (id);
        // The panel alone, as the editor paints it under its children.
        juce::Image panel (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
        {
            juce::Graphics g (panel);
            g.setOrigin (-label.getPosition());
            open.editor->paint (g);
        }

        open.clickCentreOf (label);
        pump();
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr) << id;

        const auto text = textEditor->findColour (juce::TextEditor::textColourId);
        const auto selectedText = textEditor->findColour (juce::TextEditor::highlightedTextColourId);
        const auto ground = textEditor->findColour (juce::TextEditor::backgroundColourId);
        const auto selection = textEditor->findColour (juce::TextEditor::highlightColourId);

        double lowest = 100.0, lowestSelected = 100.0;
        for (int y = 0; y < panel.getHeight(); ++y)
            for (int x = 0; x < panel.getWidth(); ++x)
            {
                const auto behind = panel.getPixelAt (x, y).overlaidWith (ground);
                lowest = juce::jmin (lowest, contrast (text, behind));
                lowestSelected = juce::jmin (lowestSelected, contrast (selectedText, behind.overlaidWith (selection)));
            }

        EXPECT_GE (lowest, 4.5) << id << ": typed text " << text.toDisplayString (true) << " on the panel";
        EXPECT_GE (lowestSelected, 4.5) << id << ": selected text " << selectedText.toDisplayString (true);
        EXPECT_TRUE (ground.isTransparent()) << id << ": the in-place editor lost its clear ground";

        open.key (juce::KeyPress::escapeKey);
        pump();
    }
}
