// How the editor's knobs and value labels draw over the panel picture. The
// picture already shows the knob bodies and platters, so the slider looks draw
// only what moves.

#include "PluginEditor.h"

namespace
{
// The sizes of one knob pointer. Each slider look keeps one as a static constant and hands it to
// drawKnobPointer.
struct PointerStyle
{
    // Multiplies the smaller of the integer half width and half height to give the radius the
    // pointer starts from.
    double radiusFactor;  // of the smaller half side
    float thickness;
    // The bar's length as a share of the radius. It is measured inward from 2 px outside the
    // radius, so a factor below one keeps the bar's inner end off the centre.
    float lengthFactor;   // of the radius
    juce::Colour colour;
};

// Called once from each slider look's constructor. The thumb is white, and both rotary track
// colours are fully transparent.
void setSliderColours (juce::LookAndFeel& look)
{
    look.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    look.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentWhite);
    look.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentWhite);
}

// Black text with no outline or background, also while the label is being edited, so the text sits
// straight on the panel picture.
void setLabelColours (juce::LookAndFeel& look)
{
    look.setColour (juce::Label::textColourId, juce::Colours::black);
    look.setColour (juce::Label::outlineColourId, juce::Colours::transparentWhite);
    look.setColour (juce::Label::backgroundColourId, juce::Colours::transparentWhite);
    look.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
}

// A rounded bar that starts just outside the radius and points inward, turned
// clockwise from twelve o'clock to the knob's angle.
void drawKnobPointer (juce::Graphics& g, const PointerStyle& style, int x, int y, int width, int height,
                   float sliderPos, float rotaryStartAngle, float rotaryEndAngle)
{
    // Integer halves first. For a 38 x 38 small knob this gives 19 * 0.85 = 16.15, and for a 166 x
    // 166 platter 83 * 0.97 = 80.51.
    const auto radius = (float) (juce::jmin (width / 2, height / 2) * style.radiusFactor);

    juce::Path pointer;
    // The bar is built pointing up from an origin at the knob's centre. For the small knob its top
    // is at -18.15 and its length is 0.9 * 16.15 = 14.535, so it ends about 3.6 px above the
    // centre.
    pointer.addRoundedRectangle (-style.thickness * 0.5f, -(radius + 2.0f), style.thickness,
                                 style.lengthFactor * radius, 1.0f, 1.0f, true, true, true, true);

    // A linear map of sliderPos from 0 to 1 onto the rotary range. A value of 0.5 lands halfway
    // between the start and end angles.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // The path is rotated about its own origin first and only then moved to the bounds' centre. In
    // the other order it would swing about the component's corner.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated ((float) x + (float) width * 0.5f,
                                                                                (float) y + (float) height * 0.5f));
    g.setColour (style.colour);
    g.fillPath (pointer);
}

// Shared by both label looks, so their editors centre their text the same way.
void fillCentredTextEditorBackground (juce::LookAndFeel_V4& look, juce::Graphics& g, int width, int height,
                                      juce::TextEditor& editor)
{
    // Only change it when needed: setJustification repaints, and painting must not loop.
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);

    // The call names the base class explicitly. Each label look overrides
    // fillTextEditorBackground, so a virtual call here would come straight back into the override
    // and never end.
    look.juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
}
} // namespace

using Editor = TarnlowSpindrelAudioProcessorEditor;

//==============================================================================
Editor::LargeSliderLookAndFeel::LargeSliderLookAndFeel() { setSliderColours (*this); }
Editor::LargeSliderLookAndFeel::~LargeSliderLookAndFeel() = default;

// The slider is not read. Only the pointer is drawn, because the platter is part of the background
// picture.
void Editor::LargeSliderLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                       float sliderPos, float rotaryStartAngle,
                                                       float rotaryEndAngle, juce::Slider&)
{
    // The same light grey as the platters' centre labels.
    static const PointerStyle style { 0.97, 4.0f, 0.75f, juce::Colour::fromString ("FFEDEDED") };
    drawKnobPointer (g, style, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);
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
                                                       float rotaryEndAngle, juce::Slider&)
{
    static const PointerStyle style { 0.85, 2.0f, 0.9f, juce::Colours::white };
    drawKnobPointer (g, style, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle);

    g.setColour (juce::Colours::white);
    // The ring is inset by 1 px with a 1 px stroke, so the whole stroke stays inside the bounds.
    // For a 38 px knob it spans 0.5 to 37.5.
    g.drawEllipse (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 1.0f);
}

juce::Slider::SliderLayout Editor::SmallSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}

//==============================================================================
Editor::LargeLabelLookAndFeel::LargeLabelLookAndFeel() { setLabelColours (*this); }
Editor::LargeLabelLookAndFeel::~LargeLabelLookAndFeel() = default;

void Editor::LargeLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                              juce::TextEditor& editor)
{
    fillCentredTextEditorBackground (*this, g, width, height, editor);
}

// Draws nothing, so an open entry shows no frame around the typed text.
void Editor::LargeLabelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

//==============================================================================
Editor::SmallLabelLookAndFeel::SmallLabelLookAndFeel() { setLabelColours (*this); }
Editor::SmallLabelLookAndFeel::~SmallLabelLookAndFeel() = default;

// Same as the large label's background, so typing into a small label does not shift its text
// either.
void Editor::SmallLabelLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                              juce::TextEditor& editor)
{
    fillCentredTextEditorBackground (*this, g, width, height, editor);
}

void Editor::SmallLabelLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}
