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

} // namespace

int TarnlowSpindrelAudioProcessorEditor::formatDelayTimeStringToInt (juce::String text)
{
    return Parameters::noteDivisionIndex (text);
}

//==============================================================================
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

        if (unitSuffix == nullptr)
        {
            // A division name, in any letter case and spacing; anything else is
            // refused, and the parameter keeps its value.
            label.onEntry = [this, &id, &label] (const juce::String& typed)
            {
                const auto index = formatDelayTimeStringToInt (typed);
                if (index < 0)
                    return false;

                setTypedValue (valueTreeState, id, (float) index);
                label.setText (Parameters::noteDivisions[(size_t) index].name, juce::dontSendNotification);
                return true;
            };
        }
        else
        {
            // The leading number counts, so a typed unit is fine. The label keeps
            // what was typed even when the parameter clamps it, until the knob moves.
            label.onEntry = [this, &id, &label, unitSuffix] (const juce::String& typed)
            {
                const auto value = Parameters::leadingNumber (typed);
                setTypedValue (valueTreeState, id, (float) value);
                label.setText (Parameters::formatWithUnit (value, unitSuffix), juce::dontSendNotification);
                return true;
            };
        }
    }
}
