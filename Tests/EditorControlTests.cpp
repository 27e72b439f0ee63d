// The knobs, value labels and power button as a producer uses them: typed
// values, drags, double-clicks, clicks, and host automation arriving from
// another thread. Input goes through the window as the windowing system sends it.

#include "EditorFixture.h"

#include <map>
#include <thread>

using namespace editortest;

namespace
{
// A see-through layer over the whole editor that notes which areas get painted.
struct PaintWatcher : juce::Component
{
    PaintWatcher() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override { painted.add (g.getClipBounds()); }
    juce::RectangleList<int> painted;
};

class EditorControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (open.editor->getPeer() != nullptr);
        ASSERT_TRUE (open.editor->getPeer()->isFocused()) << "the test window did not get the keyboard focus";
    }

    // Click the label, check its editor opened with the current text all
    // selected, type the entry and finish it with the given key.
    void enter (const juce::String& id, const juce::String& typed, int finishingKey = juce::KeyPress::returnKey)
    {
        auto& label = open.label (id);
        open.clickCentreOf (label);
        pump();

        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr) << id << ": one click did not open the editor";
        ASSERT_TRUE (textEditor->hasKeyboardFocus (false)) << id << ": the editor has no keyboard focus";
        EXPECT_EQ (textEditor->getText(), currentLabelText (id)) << id << ": the editor does not start from the value";
        EXPECT_EQ (textEditor->getHighlightedRegion(), juce::Range<int> (0, textEditor->getTotalNumChars()))
            << id << ": the text is not all selected";

        open.type (typed);
        open.key (finishingKey);
        pump (40);
        EXPECT_FALSE (label.isBeingEdited()) << id << ": the entry stayed open";
    }

    // The note stands just above the label, where the eye already is, covers
    // neither the label nor its open entry, and stays inside the window.
    void expectNoteBy (const juce::String& id)
    {
        auto* note = open.shownNote();
        ASSERT_NE (note, nullptr) << id << ": no note shows";
        const auto area = note->getBounds();
        const auto label = open.label (id).getBounds();
        EXPECT_TRUE (open.editor->getLocalBounds().contains (area)) << "the note at " << area.toString() << " leaves the window";
        EXPECT_FALSE (area.intersects (label)) << "the note at " << area.toString() << " covers the label at " << label.toString();
        EXPECT_LE (label.getY() - area.getBottom(), 6) << "the note at " << area.toString() << " is not by the label at " << label.toString();
        EXPECT_TRUE (area.getHorizontalRange().intersects (label.getHorizontalRange()))
            << "the note at " << area.toString() << " is not over the label at " << label.toString();
    }

    juce::String currentLabelText (const juce::String& id)
    {
        const auto value = open.plain (id);
        if (id == speedID || id == refreshID)
            return Parameters::noteDivisions[(size_t) value].name;
        return Parameters::formatWithUnit (value, (id == inputID || id == outputID) ? " dB" : " %");
    }

    OpenEditor open;
};
} // namespace

TEST_F (EditorControls, LabelsShowTheDefaultsOnOpening)
{
    const std::pair<juce::String, juce::String> expected[] {
        { speedID, "1/16" },      { refreshID, "1/2" },  { depthID, "100.00 %" }, { shapeID, "50.00 %" },
        { offsetID, "0 %" },      { sliceID, "0 %" },    { inputID, "0 dB" },     { mixID, "100.00 %" },
        { outputID, "0 dB" },
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ (open.label (id).getText(), text) << id;

    EXPECT_TRUE (open.powerButton().getToggleState());
}

TEST_F (EditorControls, LabelsUseTheEmbeddedFontAtTheirSizes)
{
    for (const auto& id : knobOrder)
    {
        const auto font = open.label (id).getFont();
        const bool large = id == speedID || id == refreshID;
        EXPECT_EQ (font.getTypefaceName(), "DM Sans") << id;
        EXPECT_FLOAT_EQ (font.getHeight(), large ? 25.0f : 13.0f) << id;
        EXPECT_EQ (open.label (id).getJustificationType(), juce::Justification::centred) << id;
    }
}

// Whatever moves a knob, its label shows the value text: division names for
// the platters, "0" within 0.005 of zero, otherwise two decimals and the unit.
TEST_F (EditorControls, KnobMovesRewriteTheirLabels)
{
    struct Case { juce::String id; float value; juce::String text; };
    const Case cases[] {
        { sliceID, -0.01f, "-0.01 %" },  { sliceID, -100.0f, "-100.00 %" }, { inputID, -24.0f, "-24.00 dB" },
        { outputID, 24.0f, "24.00 dB" }, { offsetID, 0.0f, "0 %" },         { shapeID, 0.01f, "0.01 %" },
        { speedID, 19.0f, "2 BARS" },    { speedID, 0.0f, "1/64 T" },       { refreshID, 11.0f, "1/8 D" },
    };

    for (const auto& c : cases)
    {
        open.setPlain (c.id, c.value);
        pump();
        EXPECT_EQ (open.label (c.id).getText(), c.text) << c.id << " at " << c.value;
    }

    // The lowest position by hand: a long drag down.
    const auto knob = open.centreOf (open.slider (mixID));
    open.click ({ knob.x, knob.y + 40.0f });
    open.press (knob);
    for (int step = 1; step <= 30; ++step)
        open.moveTo (knob + juce::Point<float> (0.0f, 10.0f * (float) step));
    open.release (knob + juce::Point<float> (0.0f, 300.0f));
    EXPECT_EQ (open.label (mixID).getText(), "0 %");
    EXPECT_EQ (open.plain (mixID), 0.0f);
}

// After an entry the label shows the value the parameter took, as the host
// writes it (clamped to the range, snapped to the 0.01 step), never the text
// as typed; when that differs from what was typed for a reason the label
// cannot show (out of range, no number at all), a note by the label says why.
TEST_F (EditorControls, TypedEntriesSetTheParameterAndTheLabelShowsTheValueTaken)
{
    struct Entry
    {
        juce::String id, typed;
        float expectedValue;
        juce::String expectedText, expectedNote;
    };

    const juce::String percentRange ("out of range: 0 % to 100.00 %"), sliceRange ("out of range: -100.00 % to 100.00 %"),
        decibelRange ("out of range: -24.00 dB to 24.00 dB"), noNumber ("no number: read as 0");

    // Division names count in any letter case and spacing, BAR or BARS, and
    // the label then shows the name as written; numbers are the text's leading
    // number, a unit typed or not. Each row moves the value where it can, so a
    // label left as it was shows.
    const Entry entries[] {
        { speedID, "1/8 D", 11.0f, "1/8 D", "" },
        { speedID, "1/4 d", 14.0f, "1/4 D", "" },
        { speedID, "1/8D", 11.0f, "1/8 D", "" },
        { speedID, " 1/16 t ", 6.0f, "1/16 T", "" },
        { speedID, "1/64  T", 0.0f, "1/64 T", "" },
        { speedID, "1/32", 4.0f, "1/32", "" },
        { refreshID, "2 BARS", 19.0f, "2 BARS", "" },
        { refreshID, "1 bar", 18.0f, "1 BAR", "" },
        { refreshID, "2 bar", 19.0f, "2 BARS", "" },
        { refreshID, "1bars", 18.0f, "1 BAR", "" },
        { outputID, "-6 dB", -6.0f, "-6.00 dB", "" },
        { outputID, "0", 0.0f, "0 dB", "" },
        { outputID, "-6", -6.0f, "-6.00 dB", "" },
        { outputID, "  7.25dB", 7.25f, "7.25 dB", "" },
        { inputID, "-30", -24.0f, "-24.00 dB", decibelRange },       // below the range
        { inputID, "+30 dB", 24.0f, "24.00 dB", decibelRange },      // above it, with a unit
        { inputID, "-24.004", -24.0f, "-24.00 dB", decibelRange },   // just below: snapped to the end
        { outputID, "-1e300", -24.0f, "-24.00 dB", decibelRange },   // past what a float holds
        { mixID, "abc", 0.0f, "0 %", noNumber },                     // junk reads as 0
        { mixID, "50", 50.0f, "50.00 %", "" },
        { mixID, "nan", 0.0f, "0 %", noNumber },
        { mixID, "1e9999", 100.0f, "100.00 %", percentRange },       // infinite
        { offsetID, "40 %", 40.0f, "40.00 %", "" },
        { offsetID, "inf", 0.0f, "0 %", noNumber },                  // a word, not a number
        { depthID, "0.004", 0.0f, "0 %", "" },
        { depthID, "50", 50.0f, "50.00 %", "" },
        { depthID, "-0.004", 0.0f, "0 %", percentRange },
        { depthID, "0.006", 0.01f, "0.01 %", "" },                   // more decimals than the step
        { depthID, "33.337", 33.34f, "33.34 %", "" },
        { depthID, "12.5%", 12.5f, "12.50 %", "" },
        { depthID, "150", 100.0f, "100.00 %", percentRange },
        { depthID, "-5 %", 0.0f, "0 %", percentRange },
        { shapeID, "99.999", 100.0f, "100.00 %", "" },
        { sliceID, "-12.5 %", -12.5f, "-12.50 %", "" },
        { sliceID, "-0.006", -0.01f, "-0.01 %", "" },
        { sliceID, "-150 %", -100.0f, "-100.00 %", sliceRange },
    };

    for (const auto& e : entries)
    {
        SCOPED_TRACE ("typed \"" + e.typed.toStdString() + "\" into " + e.id.toStdString());
        enter (e.id, e.typed);
        EXPECT_NEAR (open.plain (e.id), e.expectedValue, 1.0e-4f);
        EXPECT_EQ (open.label (e.id).getText(), e.expectedText);
        EXPECT_EQ (open.label (e.id).getText(), currentLabelText (e.id)) << "the label does not show the value the parameter holds";
        EXPECT_NEAR (open.slider (e.id).getValue(), e.expectedValue, 1.0e-4) << "the knob did not follow";

        EXPECT_EQ (open.noteText(), e.expectedNote);
        if (e.expectedNote.isNotEmpty())
            expectNoteBy (e.id);
    }
}

// After 150 the label shows the 100 the parameter took at once, and so does
// the entry opened again, all selected so that typing replaces it.
TEST_F (EditorControls, OutOfRangeEntryShowsTheClampedValueAtOnce)
{
    auto& label = open.label (depthID);
    enter (depthID, "150");
    EXPECT_EQ (label.getText(), "100.00 %");
    EXPECT_EQ (open.plain (depthID), 100.0f);

    open.clickCentreOf (label);
    pump();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "100.00 %");
    EXPECT_EQ (label.getCurrentTextEditor()->getHighlightedRegion(), juce::Range<int> (0, 8))
        << "the value put into the editor is not all selected, so typing would not replace it";
    open.key (juce::KeyPress::escapeKey);
    pump (40);
    EXPECT_EQ (label.getText(), "100.00 %");
}

// A note goes by itself after a few seconds (it is still there after one),
// and at once with the next thing done: a click anywhere, typing into the
// entry it speaks of, or Escape.
TEST_F (EditorControls, ANoteGoesAfterAFewSecondsOrAtTheNextAction)
{
    enum class Next { wait, click, typing, escape };
    const std::pair<Next, const char*> cases[] {
        { Next::wait, "waiting" }, { Next::click, "a click on the bare panel" }, { Next::typing, "typing" }, { Next::escape, "Escape" },
    };

    for (const auto& [next, what] : cases)
    {
        SCOPED_TRACE (what);
        auto& label = open.label (speedID);
        open.clickCentreOf (label);
        pump();
        ASSERT_TRUE (label.isBeingEdited());
        open.type ("1/128");
        // A click elsewhere with the refused text still in the entry would
        // only refuse it once more, so that case leaves the entry with Tab.
        open.key (next == Next::click ? juce::KeyPress::tabKey : juce::KeyPress::returnKey);
        pump (40);
        ASSERT_EQ (label.isBeingEdited(), next != Next::click);
        ASSERT_EQ (open.noteText(), "no 1/128: 1/64 T to 2 BARS");

        switch (next)
        {
            case Next::wait:
            {
                pump (1000);
                EXPECT_NE (open.shownNote(), nullptr) << "the note went within a second, too soon to read";
                const auto giveUp = juce::Time::currentTimeMillis() + 6000;
                while (open.shownNote() != nullptr && juce::Time::currentTimeMillis() < giveUp)
                    pump (50);
                EXPECT_EQ (open.shownNote(), nullptr) << "the note was still there after 7 seconds";
                open.key (juce::KeyPress::escapeKey);
                break;
            }
            case Next::click: open.click ({ 10.0f, 490.0f }); break;
            case Next::typing: open.type ("1"); open.key (juce::KeyPress::escapeKey); break;
            case Next::escape: open.key (juce::KeyPress::escapeKey); break;
        }
        pump (150);
        EXPECT_EQ (open.shownNote(), nullptr) << "the note outlived " << what;
        EXPECT_EQ (open.plain (speedID), 7.0f);

        // Leave every entry closed for the next case.
        for (const auto& id : knobOrder)
            if (open.label (id).isBeingEdited())
                open.label (id).hideEditor (true);
        pump (40);
    }
}

// Escape keeps the label's text and the parameter's value, and the host hears
// nothing at all: no change, no gesture, so the project is not marked edited.
TEST_F (EditorControls, EscapeKeepsTheValueAndTellsTheHostNothing)
{
    HostEars host (open.processor);

    for (const auto& id : { depthID, speedID, outputID })
    {
        SCOPED_TRACE (id);
        const auto before = open.plain (id);
        const auto text = open.label (id).getText();
        host.clear();

        enter (id, "20", juce::KeyPress::escapeKey);

        EXPECT_EQ (open.label (id).getText(), text);
        EXPECT_EQ (open.plain (id), before);
        EXPECT_EQ (host.heard(), "nothing") << "Escape wrote to the host";
    }
}

// A typed value reaches the host as one gesture around one change, whether
// Return, Tab or a click elsewhere finishes the entry, so hosts can record it
// in touch or latch automation and undo it as one step. An entry that leaves
// the parameter where it was (the same value, another spelling of it, or a
// number beyond the end the parameter already sits at) sends nothing.
TEST_F (EditorControls, TypedValuesReachTheHostAsOneGestureOnlyWhenTheyChangeSomething)
{
    enum class Finish { returnKey, tabKey, clickElsewhere };
    struct Case
    {
        juce::String id, typed;
        Finish finish;
        bool changes;
    };
    const Case cases[] {
        { depthID, "42", Finish::returnKey, true },
        { depthID, "42", Finish::returnKey, false },      // the value it has
        { depthID, "42.000 %", Finish::returnKey, false }, // the same, spelled otherwise
        { depthID, "42.001", Finish::returnKey, false },   // snapped to where it is
        { depthID, "150", Finish::returnKey, true },       // clamped to 100
        { depthID, "170", Finish::returnKey, false },      // clamped to 100 again
        { depthID, "100.001", Finish::returnKey, false },  // clamped to where it is
        { speedID, "1/8 D", Finish::returnKey, true },
        { speedID, "1/8d", Finish::returnKey, false },     // the division it has
        { shapeID, "20", Finish::tabKey, true },
        { shapeID, "20", Finish::tabKey, false },
        { outputID, "-6 dB", Finish::clickElsewhere, true },
        { outputID, "-6", Finish::clickElsewhere, false },
        { refreshID, "1 BAR", Finish::clickElsewhere, true },
    };

    HostEars host (open.processor);

    for (const auto& c : cases)
    {
        const auto how = c.finish == Finish::returnKey ? "Return" : c.finish == Finish::tabKey ? "Tab" : "a click elsewhere";
        SCOPED_TRACE ("typed \"" + c.typed.toStdString() + "\" into " + c.id.toStdString() + ", finished by " + how);
        host.clear();

        if (c.finish == Finish::clickElsewhere)
        {
            open.clickCentreOf (open.label (c.id));
            pump();
            ASSERT_TRUE (open.label (c.id).isBeingEdited());
            open.type (c.typed);
            open.click ({ 10.0f, 490.0f }); // the bare panel
            pump (40);
            EXPECT_FALSE (open.label (c.id).isBeingEdited());
        }
        else
        {
            enter (c.id, c.typed, c.finish == Finish::returnKey ? juce::KeyPress::returnKey : juce::KeyPress::tabKey);
        }

        const auto expected = c.changes ? "begin " + c.id + ", change " + c.id + ", end " + c.id : juce::String ("nothing");
        EXPECT_EQ (host.heard(), expected);
    }
}

// A platter label refuses a text that names no division where it can be
// seen: after Return the entry stays open with the text selected, to be typed
// over or left with Escape. Tab takes the walk on and the old value stays.
// Either way a note by the label says that no such division exists and which
// do. Nothing reaches the host.
TEST_F (EditorControls, ATextThatNamesNoDivisionIsRefusedVisibly)
{
    HostEars host (open.processor);
    auto& label = open.label (speedID);

    const std::pair<const char*, const char*> refusals[] {
        { "eighth", "no eighth: 1/64 T to 2 BARS" },
        { "1/128", "no 1/128: 1/64 T to 2 BARS" },
        { "7", "no 7: 1/64 T to 2 BARS" },
        { "1/8.", "no 1/8.: 1/64 T to 2 BARS" },
        { " ", "no division: 1/64 T to 2 BARS" },
        { "three sixteenths", "no three sixte...: 1/64 T to 2 BARS" }, // cut to fit by the label
    };

    for (const auto& [typed, note] : refusals)
    {
        SCOPED_TRACE (typed);
        open.clickCentreOf (label);
        pump();
        ASSERT_TRUE (label.isBeingEdited());
        open.type (typed);
        open.key (juce::KeyPress::returnKey);
        pump (40);

        auto* entry = label.getCurrentTextEditor();
        ASSERT_NE (entry, nullptr) << "the refused entry closed as if it had been taken";
        EXPECT_EQ (entry->getText(), typed);
        EXPECT_EQ (entry->getHighlightedRegion(), juce::Range<int> (0, entry->getTotalNumChars())) << "the refused text is not selected";
        EXPECT_TRUE (entry->hasKeyboardFocus (false));
        EXPECT_EQ (open.plain (speedID), 7.0f);
        EXPECT_EQ (open.noteText(), note) << "the refusal was not told, or not so";
        expectNoteBy (speedID);

        open.key (juce::KeyPress::escapeKey);
        pump (40);
        EXPECT_FALSE (label.isBeingEdited());
        EXPECT_EQ (label.getText(), "1/16");
    }

    // Left with Tab, the refused text goes, the value stays and the note says why.
    enter (speedID, "1/128", juce::KeyPress::tabKey);
    EXPECT_EQ (label.getText(), "1/16");
    EXPECT_EQ (open.plain (speedID), 7.0f);
    EXPECT_EQ (open.noteText(), "no 1/128: 1/64 T to 2 BARS");
    expectNoteBy (speedID);
    EXPECT_EQ (host.heard(), "nothing");

    // The right-hand platter's label says the same by itself.
    enter (refreshID, "4 bars", juce::KeyPress::tabKey);
    EXPECT_EQ (open.noteText(), "no 4 bars: 1/64 T to 2 BARS");
    expectNoteBy (refreshID);
}

TEST_F (EditorControls, LosingTheFocusCommitsTheEntry)
{
    auto& depthLabel = open.label (depthID);
    open.clickCentreOf (depthLabel);
    pump();
    ASSERT_TRUE (depthLabel.isBeingEdited());
    open.type ("42");

    // Clicking the next label takes the focus away from the first.
    open.clickCentreOf (open.label (mixID));
    pump (40);

    EXPECT_FALSE (depthLabel.isBeingEdited());
    EXPECT_NEAR (open.plain (depthID), 42.0f, 1.0e-4f);
    EXPECT_EQ (depthLabel.getText(), "42.00 %");
}

TEST_F (EditorControls, AutomationFromAnotherThreadMovesKnobAndLabelOnTheMessageThread)
{
    struct ThreadWatch : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { onMessageThread = juce::MessageManager::existsAndIsCurrentThread(); ++calls; }
        bool onMessageThread = false;
        int calls = 0;
    } watch;

    auto& knob = open.slider (outputID);
    knob.addListener (&watch);

    std::thread automation ([this] {
        auto* parameter = open.processor.treeState.getParameter (outputID);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (-12.0f));
        parameter->endChangeGesture();
    });
    automation.join();

    EXPECT_EQ (open.label (outputID).getText(), "0 dB") << "the label was written off the message thread";
    for (int i = 0; i < 100 && watch.calls == 0; ++i)
        pump (10);

    EXPECT_EQ (knob.getValue(), -12.0);
    EXPECT_EQ (open.label (outputID).getText(), "-12.00 dB");
    EXPECT_TRUE (watch.onMessageThread);
    knob.removeListener (&watch);

    std::thread switchOff ([this] { open.setPlain (onID, 0.0f); });
    switchOff.join();
    for (int i = 0; i < 100 && open.powerButton().getToggleState(); ++i)
        pump (10);
    EXPECT_FALSE (open.powerButton().getToggleState());
}

// The two panel pictures differ only in the ON key, so switching it repaints
// the key's area of the window and nothing more (the whole window, 800 x 500,
// used to be drawn again at every switch). The pointer passing over the key
// changes nothing on the panel and repaints no more than the key either.
TEST_F (EditorControls, PowerButtonClickTogglesOnAsOneGestureAndRepaintsOnlyTheKey)
{
    HostEars host (open.processor);
    PaintWatcher watcher;
    watcher.setBounds (open.editor->getLocalBounds());
    open.editor->addAndMakeVisible (watcher);
    pump (100);

    const auto keyArea = TarnlowSpindrelAudioProcessorEditor::powerKeyArea;
    const auto clickAndWatch = [&]
    {
        watcher.painted.clear();
        open.clickCentreOf (open.powerButton());
        pump (100);
        return watcher.painted.getBounds();
    };

    for (const auto expectedOn : { 0.0f, 1.0f })
    {
        const auto painted = clickAndWatch();
        EXPECT_EQ (open.plain (onID), expectedOn);
        EXPECT_TRUE (keyArea.contains (painted)) << "a switch repainted " << painted.toString();
        EXPECT_TRUE (painted.contains (open.powerButton().getBounds())) << "the key itself was not repainted: " << painted.toString();
    }
    EXPECT_EQ (host.begins[0], 2);
    EXPECT_EQ (host.ends[0], 2);

    // Automation switches the key the same way.
    watcher.painted.clear();
    open.setPlain (onID, 0.0f);
    pump (100);
    EXPECT_TRUE (keyArea.contains (watcher.painted.getBounds())) << "automation repainted " << watcher.painted.getBounds().toString();
    EXPECT_FALSE (watcher.painted.isEmpty()) << "automation switched ON off and nothing was repainted";

    watcher.painted.clear();
    open.hover ({ 10.0f, 10.0f });
    open.hover (open.centreOf (open.powerButton()));
    pump (50);
    open.hover ({ 10.0f, 10.0f });
    pump (50);
    EXPECT_TRUE (watcher.painted.isEmpty() || keyArea.contains (watcher.painted.getBounds()))
        << "the pointer passing over the key repainted " << watcher.painted.getBounds().toString();

    open.editor->removeChildComponent (&watcher);
}

TEST_F (EditorControls, DraggingAKnobIsOneGestureAndUpdatesItsLabel)
{
    HostEars host (open.processor);
    const auto knob = open.centreOf (open.slider (shapeID));

    open.click ({ knob.x, knob.y + 60.0f });
    open.press (knob);
    for (int step = 1; step <= 10; ++step)
        open.moveTo (knob - juce::Point<float> (0.0f, 5.0f * (float) step));
    open.release (knob - juce::Point<float> (0.0f, 50.0f));

    const auto index = hostIndexOf (shapeID);
    EXPECT_EQ (host.begins[index], 1);
    EXPECT_EQ (host.ends[index], 1);
    EXPECT_EQ (host.begins.size(), 1u) << "gestures on other parameters";
    // 250 pixels cover the whole range: 50 pixels up add a fifth of 100.
    EXPECT_NEAR (open.plain (shapeID), 70.0f, 0.5f);
    EXPECT_EQ (open.label (shapeID).getText(), Parameters::formatWithUnit (open.plain (shapeID), " %"));
}

TEST_F (EditorControls, DoubleClickReturnsAKnobToItsDefault)
{
    struct Case { juce::String id; float moved, defaultValue; };
    const Case cases[] { { shapeID, 20.0f, 50.0f }, { inputID, -9.0f, 0.0f }, { refreshID, 3.0f, 16.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        open.setPlain (c.id, c.moved);
        pump (40);
        ASSERT_NEAR (open.slider (c.id).getValue(), c.moved, 1.0e-4);

        open.doubleClick (open.centreOf (open.slider (c.id)));
        pump (40);
        EXPECT_NEAR (open.plain (c.id), c.defaultValue, 1.0e-4f);
        EXPECT_EQ (open.label (c.id).getText(), currentLabelText (c.id));
    }
}

// A division is named in any letter case, with any spaces or none, and BAR
// and BARS are one word; anything else names none.
TEST (DivisionNames, TypedNamesMatchWhateverTheirCaseAndSpacing)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    auto& editor = dynamic_cast<TarnlowSpindrelAudioProcessorEditor&> (*open.editor);

    for (int i = 0; i < Parameters::numNoteDivisions; ++i)
    {
        const juce::String name (Parameters::noteDivisions[(size_t) i].name);
        EXPECT_EQ (editor.formatDelayTimeStringToInt (name), i) << name;
        EXPECT_EQ (editor.formatDelayTimeStringToInt (name.toLowerCase()), i) << name.toLowerCase();
        EXPECT_EQ (editor.formatDelayTimeStringToInt (name.removeCharacters (" ")), i) << name.removeCharacters (" ");
    }

    const std::pair<const char*, int> spellings[] {
        { "1/4 D", 14 },  { "1/4 d", 14 },   { " 1/4 D", 14 }, { "1/4 D ", 14 }, { "1/4D", 14 },   { "1/4d", 14 },
        { "1/64  T", 0 }, { "1/16 t", 6 },   { "1 / 8", 10 },  { "\t1/8\n", 10 }, { "1 BAR", 18 },   { "1 bar", 18 },
        { "1 BARS", 18 }, { "1bar", 18 },    { "2 BARS", 19 }, { "2 BAR", 19 },  { "2 bars", 19 }, { "2bars", 19 },
    };
    for (const auto& [typed, index] : spellings)
        EXPECT_EQ (editor.formatDelayTimeStringToInt (typed), index) << "\"" << typed << "\"";

    for (const auto* nameOfNone : { "1/128", "", " ", "eighth", "0", "13", "1/8.", "1/8 DD", "1/8 TD", "3 BARS",
                                    "BAR", "1/4 D 1/4 D", "1/16 dotted" })
        EXPECT_EQ (editor.formatDelayTimeStringToInt (nameOfNone), -1) << "\"" << nameOfNone << "\"";
}
