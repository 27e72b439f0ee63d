// The looks, drawn into images: where the knob pointers point, the small knobs'
// ring, and the value labels' black-on-transparent text and centred editor.

#include "EditorFixture.h"
#include "ImageChecks.h"

using namespace editortest;
using Editor = TarnlowSpindrelAudioProcessorEditor;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The knobs keep JUCE's rotary range: 1.2 pi to 2.8 pi, clockwise from twelve o'clock.
float angleAt (float position) { return 1.2f * pi + position * 1.6f * pi; }

struct PointerGeometry
{
    float radius, thickness, lengthFactor;
    juce::Colour colour;
};

const PointerGeometry largePointer { 83.0f * 0.97f, 4.0f, 0.75f, juce::Colour (0xffededed) };
const PointerGeometry smallPointer { 19.0f * 0.85f, 2.0f, 0.9f, juce::Colours::white };

juce::Point<float> polar (juce::Point<float> centre, float distance, float angle)
{
    return centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * distance;
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

// True when the pointer fills the middle of the bar it should draw at this
// angle, and leaves clear the spots just beside it, beyond its tip and short
// of its inner end.
bool pointerDrawnAt (const juce::Image& image, const PointerGeometry& g, float angle, juce::String& why)
{
    const auto centre = juce::Point<float> ((float) image.getWidth(), (float) image.getHeight()) * 0.5f;
    const auto outer = g.radius + 2.0f;
    const auto inner = outer - g.lengthFactor * g.radius;
    const auto middle = 0.5f * (outer + inner);

    const auto onAxis = pixelAt (image, polar (centre, middle, angle));
    if (onAxis.getAlpha() < 200 || onAxis.withAlpha ((juce::uint8) 255) != g.colour)
    {
        why << "pointer middle is " << describe (onAxis);
        return false;
    }

    const auto side = juce::Point<float> (std::cos (angle), std::sin (angle)) * (g.thickness * 0.5f + 1.5f);
    const juce::Point<float> clear[] { polar (centre, middle, angle) + side, polar (centre, middle, angle) - side,
                                       polar (centre, outer + 1.5f, angle), polar (centre, inner - 1.5f, angle) };
    for (auto p : clear)
        if (pixelAt (image, p).getAlpha() != 0)
        {
            why << "paint outside the pointer at " << p.toString() << ": " << describe (pixelAt (image, p));
            return false;
        }
    return true;
}

juce::Image drawSlider (juce::LookAndFeel& look, int size, double value)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (0.0, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setSize (size, size);
    auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    slider.setLookAndFeel (nullptr);
    return image;
}

bool ringPixelLit (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return c.getAlpha() > 90 && c.getRed() == 255 && c.getGreen() == 255 && c.getBlue() == 255;
}
} // namespace

// Each drawing must light exactly the expected one of the three pointer
// positions: this also shows the check tells the positions apart.
TEST (SliderLooks, PointerLiesAtTheAngleOfTheKnobPositionAndNowhereElse)
{
    Editor::LargeSliderLookAndFeel large;
    Editor::SmallSliderLookAndFeel small;

    struct Case { juce::LookAndFeel& look; int size; const PointerGeometry& pointer; const char* name; };
    const Case cases[] { { large, 166, largePointer, "large" }, { small, 38, smallPointer, "small" } };
    const float positions[] { 0.0f, 0.5f, 1.0f };

    for (const auto& c : cases)
        for (const auto drawn : positions)
        {
            const auto image = drawSlider (c.look, c.size, drawn);
            for (const auto checked : positions)
            {
                juce::String why;
                const bool found = pointerDrawnAt (image, c.pointer, angleAt (checked), why);
                if (checked == drawn)
                    EXPECT_TRUE (found) << c.name << " look at p = " << drawn << ": " << why;
                else
                    EXPECT_FALSE (found) << c.name << " look at p = " << drawn << " also shows a pointer at p = " << checked;
            }
        }
}

TEST (SliderLooks, SmallLookDrawsAThinWhiteRingAndTheLargeLookNone)
{
    Editor::LargeSliderLookAndFeel large;
    Editor::SmallSliderLookAndFeel small;

    // The ring is the ellipse (1, 1, 36, 36), one pixel wide: its edge pixels at
    // the four compass points, and nothing well inside or outside it.
    const auto smallImage = drawSlider (small, 38, 0.5);
    EXPECT_TRUE (ringPixelLit (smallImage, 1, 19)) << describe (smallImage.getPixelAt (1, 19));
    EXPECT_TRUE (ringPixelLit (smallImage, 36, 19)) << describe (smallImage.getPixelAt (36, 19));
    EXPECT_TRUE (ringPixelLit (smallImage, 19, 36)) << describe (smallImage.getPixelAt (19, 36));
    EXPECT_TRUE (ringPixelLit (smallImage, 6, 6)) << "upper left, at 45 degrees: " << describe (smallImage.getPixelAt (6, 6));
    EXPECT_EQ (smallImage.getPixelAt (8, 19).getAlpha(), 0) << "inside the ring";

    // The large look draws nothing but its pointer: nothing at all near the edge.
    const auto largeImage = drawSlider (large, 166, 0.5);
    int paintedNearEdge = 0;
    for (int y = 0; y < 166; ++y)
        for (int x = 0; x < 166; ++x)
            if (juce::Point<float> ((float) x + 0.5f - 83.0f, (float) y + 0.5f - 83.0f).getDistanceFromOrigin() > 84.0f)
                paintedNearEdge += largeImage.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    EXPECT_EQ (paintedNearEdge, 0);
}

TEST (SliderLooks, SmallLookRingFollowsANonSquareArea)
{
    Editor::SmallSliderLookAndFeel small;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&small);
    slider.setSize (40, 30);
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    slider.setLookAndFeel (nullptr);

    // The ellipse (1, 1, 38, 28): it touches x = 1 and x = 38 at mid-height, y = 1 and y = 28 at mid-width.
    EXPECT_TRUE (ringPixelLit (image, 1, 15));
    EXPECT_TRUE (ringPixelLit (image, 38, 15));
    EXPECT_TRUE (ringPixelLit (image, 20, 1));
    EXPECT_TRUE (ringPixelLit (image, 20, 28));
}

TEST (LabelLooks, TextIsBlackOnATransparentGround)
{
    Editor::LargeLabelLookAndFeel look;
    juce::Label label ({}, "100.00 %");
    label.setLookAndFeel (&look);
    label.setSize (64, 13);
    const auto image = label.createComponentSnapshot (label.getLocalBounds());
    label.setLookAndFeel (nullptr);

    int inked = 0, otherColours = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            inked += c.getAlpha() > 0 ? 1 : 0;
            otherColours += (c.getAlpha() > 0 && (c.getRed() | c.getGreen() | c.getBlue()) != 0) ? 1 : 0;
        }
    EXPECT_GT (inked, 20) << "no text drawn";
    EXPECT_EQ (otherColours, 0) << "pixels that are neither black nor transparent";
}

// Typing must not shift the value sideways or draw a box around it.
TEST (LabelLooks, InPlaceEditorIsCentredAndHasNoOutline)
{
    Editor::LargeLabelLookAndFeel large;
    Editor::SmallLabelLookAndFeel small;

    for (auto* look : { (juce::LookAndFeel*) &large, (juce::LookAndFeel*) &small })
    {
        juce::Label label ({}, "1/16");
        label.setLookAndFeel (look);
        label.setEditable (true, false, false);
        label.setSize (145, 25);
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setJustification (juce::Justification::centredLeft);

        const auto first = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
        const auto second = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_FALSE (differenceBounds (first, second).has_value()) << "a second paint changed the editor";

        // No outline: the editor's border pixels are as clear as its middle ground.
        const auto corner = second.getPixelAt (0, 0), edge = second.getPixelAt (second.getWidth() / 2, 0);
        const auto ground = second.getPixelAt (2, second.getHeight() / 2);
        EXPECT_EQ (corner, ground) << describe (corner) << " vs " << describe (ground);
        EXPECT_EQ (edge, ground) << describe (edge) << " vs " << describe (ground);

        label.hideEditor (true);
        label.setLookAndFeel (nullptr);
    }
}
