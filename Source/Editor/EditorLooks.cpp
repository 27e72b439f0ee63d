// How the editor's knobs and value labels draw over the panel picture. The
// picture already shows the knob bodies and platters, so the slider looks draw
// only what moves.

#include "PluginEditor.h"

namespace
{
struct PointerStyle
{
    double radiusFactor;  // of the smaller half side
    float thickness;
    float lengthFactor;   // of the radius
    juce::Colour colour;
};

void setSliderColours (juce::LookAndFeel& look)
{
    look.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    look.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    look.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
}

void setLabelColours (juce::LookAndFeel& look)
{
    look.setColour (juce::Label::textColourId, juce::Colours::black);
    look.setColour (juce::Label::outlineColourId, juce::Colours::transparentWhite);
    look.setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    look.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);

    // The in-place editor keeps the label's clear ground, so what is typed
    // stands on the light panel: the base scheme's white would barely show.
    look.setColour (juce::Label::textWhenEditingColourId, juce::Colours::black);
    look.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
}

// A rounded bar that starts just outside the radius and points inward, turned
// clockwise from twelve o'clock to the knob's angle.
void drawKnobPointer (juce::Graphics& g, const PointerStyle& style, int x, int y, int width, int height,
                   float sliderPos, float rotaryStartAngle, float rotaryEndAngle)
{
    const auto radius = (float) (juce::jmin (width / 2, height / 2) * style.radiusFactor);

    juce::Path pointer;
    pointer.addRoundedRectangle (-style.thickness * 0.5f, -(radius + 2.0f), style.thickness,
                                 style.lengthFactor * radius, 1.0f, 1.0f, true, true, true, true);

    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated ((float) x + (float) width * 0.5f,
                                                                                (float) y + (float) height * 0.5f));
    g.setColour (style.colour);
    g.fillPath (pointer);
}

// A ring just inside a knob's area, over the painted knob's rim.
void drawKnobFocusMark (juce::Graphics& g, juce::Slider& slider, int width, int height, float thickness)
{
    if (! slider.hasKeyboardFocus (false))
        return;

    const auto area = juce::Rectangle<float> ((float) width, (float) height).reduced (thickness * 0.5f);
    TarnlowSpindrelAudioProcessorEditor::drawFocusMark (g, area, area.getWidth() * 0.5f);
}

// A label is focused only on its way into typing, and while its in-place
// editor has the focus: a bar under the text shows which value is typed into.
void drawLabelWithFocusMark (juce::LookAndFeel_V4& look, juce::Graphics& g, juce::Label& label)
{
    look.juce::LookAndFeel_V4::drawLabel (g, label);

    if (label.hasKeyboardFocus (true))
    {
        g.setColour (TarnlowSpindrelAudioProcessorEditor::focusMarkColour);
        g.fillRect (label.getLocalBounds().removeFromBottom (2));
    }
}

void fillCentredTextEditorBackground (juce::LookAndFeel_V4& look, juce::Graphics& g, int width, int height,
                                      juce::TextEditor& editor)
{
    // Only change it when needed: setJustification repaints, and painting must not loop.
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);

    look.juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
}
} // namespace

using Editor = TarnlowSpindrelAudioProcessorEditor;

// Dark enough to stand out from the light panel, light enough to stand out
// from the black knobs and platters (about 3 : 1 against both).
const juce::Colour Editor::focusMarkColour (0xffd03a00);

void Editor::drawFocusMark (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setColour (focusMarkColour);
    g.drawRoundedRectangle (area, cornerSize, 2.0f);
}

//==============================================================================
Editor::LargeSliderLookAndFeel::LargeSliderLookAndFeel() { setSliderColours (*this); }
Editor::LargeSliderLookAndFeel::~LargeSliderLookAndFeel() = default;

void Editor::LargeSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                       float sliderPos, float rotaryStartAngle,
                                                       float rotaryEndAngle, juce::Slider& slider)
{
    // The same light grey as the platters' centre labels.
    static const PointerStyle style { 0.97, 4.0f, 0.75f, juce::Colour::fromString ("FFEDEDED") };
    drawKnobPointer (g, style, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);
    drawKnobFocusMark (g, slider, width, height, 3.0f);
}

juce::Slider::SliderLayout Editor::LargeSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}

//==============================================================================
Editor::SmallSliderLookAndFeel::SmallSliderLookAndFeel() { setSliderColours (*this); }
Editor::SmallSliderLookAndFeel::~SmallSliderLookAndFeel() = default;

void Editor::SmallSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                       float sliderPos, float rotaryStartAngle,
                                                       float rotaryEndAngle, juce::Slider& slider)
{
    static const PointerStyle style { 0.85, 2.0f, 0.9f, juce::Colours::white };
    drawKnobPointer (g, style, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);

    g.setColour (juce::Colours::white);
    g.drawEllipse (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 1.0f);
    drawKnobFocusMark (g, slider, width, height, 2.0f);
}

juce::Slider::SliderLayout Editor::SmallSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}

//==============================================================================
Editor::LargeLabelLookAndFeel::LargeLabelLookAndFeel() { setLabelColours (*this); }
Editor::LargeLabelLookAndFeel::~LargeLabelLookAndFeel() = default;

void Editor::LargeLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawLabelWithFocusMark (*this, g, label);
}

void Editor::LargeLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                              juce::TextEditor& editor)
{
    fillCentredTextEditorBackground (*this, g, width, height, editor);
}

void Editor::LargeLabelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
Editor::SmallLabelLookAndFeel::SmallLabelLookAndFeel() { setLabelColours (*this); }
Editor::SmallLabelLookAndFeel::~SmallLabelLookAndFeel() = default;

void Editor::SmallLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawLabelWithFocusMark (*this, g, label);
}

void Editor::SmallLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                              juce::TextEditor& editor)
{
    fillCentredTextEditorBackground (*this, g, width, height, editor);
}

void Editor::SmallLabelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}
