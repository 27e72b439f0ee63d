// The editor's knobs, value labels and power button, and how each is tied to
// its parameter.

#include "PluginEditor.h"

#include <BinaryData.h>

namespace
{
using Tree = juce::AudioProcessorValueTreeState;

// Read from the parameter object rather than the tree's raw value: when a
// change comes from the message thread, the knob's attachment hears of it
// before the tree's raw value is updated, and the label would show the
// previous value.
float currentValue (Tree& tree, const juce::String& id)
{
    const auto* parameter = tree.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// The division names for speed and refresh; anything else reads as a number with its unit.
juce::String labelText (Tree& tree, const juce::String& id, const char* unitSuffix)
{
    if (unitSuffix == nullptr)
    {
        const auto index = (int) currentValue (tree, id);
        return juce::isPositiveAndBelow (index, Parameters::numNoteDivisions)
                   ? juce::String (Parameters::noteDivisions[(size_t) index].name)
                   : juce::String();
    }

    return Parameters::formatWithUnit ((double) currentValue (tree, id), unitSuffix);
}

// A typed value reaches the host as one gesture around one change, as a drag
// does, so that hosts record it in touch and latch automation and undo it as
// one step. A value the parameter already holds (once its own range has
// clamped and snapped it) is not written at all: the host would mark the
// project as edited for nothing.
void setTypedValue (Tree& tree, const juce::String& id, float plainValue)
{
    auto* parameter = tree.getParameter (id);
    const auto& range = parameter->getNormalisableRange();
    const auto target = range.snapToLegalValue (juce::jlimit (range.start, range.end, plainValue));
    const auto current = parameter->convertFrom0to1 (parameter->getValue());

    // Well inside one step of the range, so that a value read back through the
    // normalised form still counts as the same.
    const auto sameWithin = range.interval > 0.0f ? range.interval * 0.25f : (range.end - range.start) * 1.0e-6f;
    if (std::abs (target - current) <= sameWithin)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (target));
    parameter->endChangeGesture();
}

// Whether the text starts with a number (after any spaces and a sign), as
// opposed to junk that reads as no number at all.
bool startsWithNumber (const juce::String& text)
{
    auto rest = text.trimStart();
    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);
    if (rest.startsWithChar ('.'))
        rest = rest.substring (1);

    return rest.isNotEmpty() && rest[0] >= '0' && rest[0] <= '9';
}

// What a note may quote of a typed text: a long one would not fit beside a label.
juce::String quoted (const juce::String& typed)
{
    const auto text = typed.trim();
    constexpr int longest = 12;
    return text.length() > longest ? text.substring (0, longest - 1) + "..." : text;
}

} // namespace

int TarnlowSpindrelAudioProcessorEditor::formatDelayTimeStringToInt (juce::String text)
{
    return Parameters::noteDivisionIndex (text);
}

//==============================================================================
void TarnlowSpindrelAudioProcessorEditor::ValueLabel::tell (const juce::String& message)
{
    if (note != nullptr)
        note->show (*this, message);
}

void TarnlowSpindrelAudioProcessorEditor::ValueLabel::editorShown (juce::TextEditor* entry)
{
    // A new entry is the next thing done: an old note would speak of another.
    if (note != nullptr)
        note->dismiss();
    juce::Label::editorShown (entry);
}

void TarnlowSpindrelAudioProcessorEditor::ValueLabel::textEditorTextChanged (juce::TextEditor& entry)
{
    // Typing over a refused text is the answer to its note. Only typing: the
    // label's base class comes through here too when the entry loses the focus.
    if (note != nullptr && isBeingEdited() && entry.hasKeyboardFocus (false))
        note->dismiss();
    juce::Label::textEditorTextChanged (entry);
}

void TarnlowSpindrelAudioProcessorEditor::ValueLabel::textEditorReturnKeyPressed (juce::TextEditor& entry)
{
    // Tab and a click elsewhere finish the entry through here too, after the
    // focus has left it; only Return itself keeps the focus on the label.
    const bool byReturn = entry.hasKeyboardFocus (false) && ! finishedByClickElsewhere;
    const bool accepted = onEntry == nullptr || onEntry (entry.getText());

    if (! accepted && byReturn)
    {
        entry.selectAll();
        return;
    }

    if (! accepted)
    {
        juce::Label::textEditorEscapeKeyPressed (entry);
        return;
    }

    // onEntry has written the label's text; what the entry holds is done with.
    hideEditor (true);

    if (byReturn)
        grabKeyboardFocus();
}

void TarnlowSpindrelAudioProcessorEditor::ValueLabel::textEditorEscapeKeyPressed (juce::TextEditor& entry)
{
    const bool byEscape = entry.hasKeyboardFocus (false);
    if (byEscape && note != nullptr)
        note->dismiss();
    juce::Label::textEditorEscapeKeyPressed (entry);

    // Removing the focused entry leaves no component with the focus, and the
    // next Tab would start the walk over from the first knob.
    if (byEscape)
        grabKeyboardFocus();
}

void TarnlowSpindrelAudioProcessorEditor::ValueLabel::inputAttemptWhenModal()
{
    // A click elsewhere commits the entry; the focus goes where the click puts it.
    const juce::ScopedValueSetter<bool> clicked (finishedByClickElsewhere, true);
    juce::Label::inputAttemptWhenModal();
}

bool TarnlowSpindrelAudioProcessorEditor::ValueLabel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::returnKey) && ! isBeingEdited())
    {
        showEditor();
        return true;
    }

    return juce::Label::keyPressed (key);
}

//==============================================================================
// The background picture carries the ON key, so a switch repaints the key's
// area of the window. The button calls this for hovers and presses as well,
// which change nothing on the panel.
void TarnlowSpindrelAudioProcessorEditor::powerStateChanged()
{
    const bool lit = onButton.getToggleState();
    if (lit == powerKeyLit)
        return;

    powerKeyLit = lit;
    repaint (powerKeyArea);
}

void TarnlowSpindrelAudioProcessorEditor::initializeControls()
{
    // Built once per process and shared by every editor that opens later.
    static juce::Typeface::Ptr largeLabelTF =
        juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);
    static juce::Typeface::Ptr smallLabelTF =
        juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize);

    const auto largeLabelFont = juce::Font (largeLabelTF).withHeight (25.0f);
    const auto smallLabelFont = juce::Font (smallLabelTF).withHeight (13.0f);

    onButton.setClickingTogglesState (true);
    onButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (onButton);
    onAttachment = std::make_unique<ButtonAttachment> (valueTreeState, onID, onButton);
    powerKeyLit = onButton.getToggleState();
    onButton.onStateChange = [this] { powerStateChanged(); };
    // Screen readers name it as hosts do, and read its state as "On" or "Off".
    onButton.setTitle (valueTreeState.getParameter (onID)->getName (64));

    struct Control
    {
        const juce::String& id;
        juce::Slider& slider;
        std::unique_ptr<SliderAttachment>& attachment;
        juce::LookAndFeel& sliderLook;
        ValueLabel& label;
        const juce::Font& labelFont;
        const char* unitSuffix; // none for the note divisions
    };

    const Control controls[] {
        { speedID, speedSlider, speedAttachment, largeSliderLookAndFeel, speedLabel, largeLabelFont, nullptr },
        { refreshID, refreshSlider, refreshAttachment, largeSliderLookAndFeel, refreshLabel, largeLabelFont, nullptr },
        { depthID, depthSlider, depthAttachment, smallSliderLookAndFeel, depthLabel, smallLabelFont, " %" },
        { shapeID, shapeSlider, shapeAttachment, smallSliderLookAndFeel, shapeLabel, smallLabelFont, " %" },
        { offsetID, offsetSlider, offsetAttachment, smallSliderLookAndFeel, offsetLabel, smallLabelFont, " %" },
        { sliceID, sliceSlider, sliceAttachment, smallSliderLookAndFeel, sliceLabel, smallLabelFont, " %" },
        { inputID, inputSlider, inputAttachment, smallSliderLookAndFeel, inputLabel, smallLabelFont, " dB" },
        { mixID, mixSlider, mixAttachment, smallSliderLookAndFeel, mixLabel, smallLabelFont, " %" },
        { outputID, outputSlider, outputAttachment, smallSliderLookAndFeel, outputLabel, smallLabelFont, " dB" },
    };

    for (const auto& control : controls)
    {
        const auto& id = control.id;
        auto& slider = control.slider;
        auto& label = control.label;
        const auto* unitSuffix = control.unitSuffix;

        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setLookAndFeel (&control.sliderLook);
        slider.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (slider);
        // Attached before the callbacks exist, so the attachment's first update stays silent.
        control.attachment = std::make_unique<SliderAttachment> (valueTreeState, id, slider);
        // The attachment gives the knob the parameter's value texts, which
        // screen readers read with the host's name for it.
        const auto name = valueTreeState.getParameter (id)->getName (64);
        slider.setTitle (name);
        slider.onDragStart = [this, &id, &label, unitSuffix]
        { label.setText (labelText (valueTreeState, id, unitSuffix), juce::dontSendNotification); };
        slider.onValueChange = slider.onDragStart;

        label.setFont (control.labelFont);
        label.setJustificationType (juce::Justification::centred);
        label.setEditable (true, false, false);
        label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        label.setLookAndFeel (&largeLabelLookAndFeel);
        label.setText (labelText (valueTreeState, id, unitSuffix), juce::dontSendNotification);
        // Screen readers read a label's text as its title; its help names the
        // parameter, and the in-place editor is titled with it.
        label.setTooltip (name);
        addAndMakeVisible (label);

        // Start from the exact current value, selected so that typing replaces it.
        label.onEditorShow = [this, &id, &label, unitSuffix]
        {
            if (auto* editor = label.getCurrentTextEditor())
            {
                editor->setTitle (label.getTooltip());
                editor->setText (labelText (valueTreeState, id, unitSuffix), true);
                editor->selectAll();
            }
        };

        label.note = &entryNote;

        if (unitSuffix == nullptr)
        {
            // A division name, in any letter case and spacing; anything else is
            // refused, and the parameter keeps its value. The note names the
            // range, since the names are a list no one guesses.
            label.onEntry = [this, &id, &label] (const juce::String& typed)
            {
                const auto index = formatDelayTimeStringToInt (typed);
                if (index < 0)
                {
                    const auto named = quoted (typed);
                    label.tell ((named.isEmpty() ? juce::String ("no division") : "no " + named) + ": "
                                + Parameters::noteDivisions.front().name + " to " + Parameters::noteDivisions.back().name);
                    return false;
                }

                setTypedValue (valueTreeState, id, (float) index);
                label.setText (labelText (valueTreeState, id, nullptr), juce::dontSendNotification);
                return true;
            };
        }
        else
        {
            // The leading number counts, so a typed unit is fine; a text with no
            // number reads as 0. The label then shows what the parameter took,
            // clamped to its range and snapped to its step, and a note says why
            // when that is not what was typed.
            label.onEntry = [this, &id, &label, unitSuffix] (const juce::String& typed)
            {
                const auto& range = valueTreeState.getParameter (id)->getNormalisableRange();
                const bool isNumber = startsWithNumber (typed);
                const auto value = isNumber ? Parameters::leadingNumber (typed) : 0.0;
                // Clamped while still a double: "1e300" would not fit a float.
                setTypedValue (valueTreeState, id, (float) juce::jlimit ((double) range.start, (double) range.end, value));
                label.setText (labelText (valueTreeState, id, unitSuffix), juce::dontSendNotification);

                if (! isNumber)
                    label.tell ("no number: read as 0");
                else if (value < (double) range.start || value > (double) range.end)
                    label.tell ("out of range: " + Parameters::formatWithUnit (range.start, unitSuffix) + " to "
                                + Parameters::formatWithUnit (range.end, unitSuffix));
                return true;
            };
        }
    }

    entryNote.setFont (smallLabelFont);
}
