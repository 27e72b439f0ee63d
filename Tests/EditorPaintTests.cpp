// The editor's background: the lit or dark panel picture for the on switch,
// and the embedded pictures themselves.

#include "EditorFixture.h"
#include "ImageChecks.h"

#include <BinaryData.h>

using namespace editortest;

namespace
{
// The power key and its glow, the only place the two pictures differ (window pixels).
const juce::Rectangle<int> switchArea = juce::Rectangle<int>::leftTopRightBottom (376, 150, 426, 176);

juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

juce::Image decode (const void* data, int size) { return juce::ImageFileFormat::loadFrom (data, (size_t) size); }

struct Picture
{
    const char* name;
    const char* data;
    int size;
};

const Picture pictures[] { { "SkinOn.png", BinaryData::SkinOn_png, BinaryData::SkinOn_pngSize },
                           { "SkinOff.png", BinaryData::SkinOff_png, BinaryData::SkinOff_pngSize } };

// Rough colour classes, enough to tell a platter from a knob from bare panel.
bool isBlackish (juce::Colour c) { return c.getRed() < 70 && c.getGreen() < 70 && c.getBlue() < 70; }
bool isBlue (juce::Colour c) { return c.getBlue() > 180 && c.getBlue() > c.getRed() + 60; }
bool isNearLabelGrey (juce::Colour c)
{
    return std::abs (c.getRed() - 0xed) < 20 && std::abs (c.getGreen() - 0xed) < 20 && std::abs (c.getBlue() - 0xed) < 20;
}
bool isBarePanel (juce::Colour c)
{
    return c.getRed() > 170 && c.getRed() < 240 && std::abs (c.getRed() - c.getGreen()) < 8
           && std::abs (c.getGreen() - c.getBlue()) < 8;
}
bool isGrey (juce::Colour c)
{
    return c.getRed() > 80 && c.getRed() < 160 && std::abs (c.getRed() - c.getBlue()) < 14;
}
} // namespace

TEST (EditorPaint, OnAndOffDifferOnlyInsideThePowerSwitch)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    auto& on = *open.processor.treeState.getRawParameterValue (onID);

    on = 1.0f;
    const auto lit = snapshot (*open.editor);
    on = 0.0f;
    const auto dark = snapshot (*open.editor);

    const auto difference = differenceBounds (lit, dark);
    ASSERT_TRUE (difference.has_value()) << "the power switch looks the same on and off";
    EXPECT_TRUE (switchArea.contains (*difference)) << "differences reach " << difference->toString();
}

TEST (EditorPaint, ExactlyHalfPaintsTheOffPicture)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    auto& on = *open.processor.treeState.getRawParameterValue (onID);

    on = 0.0f;
    const auto dark = snapshot (*open.editor);
    on = 0.5f;
    const auto half = snapshot (*open.editor);
    on = 0.5001f;
    const auto aboveHalf = snapshot (*open.editor);

    EXPECT_FALSE (differenceBounds (dark, half).has_value()) << "0.5 must count as off";
    EXPECT_TRUE (differenceBounds (dark, aboveHalf).has_value()) << "just above 0.5 must count as on";
}

TEST (EditorPaint, PictureIsStretchedOverTheWholeWindow)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    const auto window = snapshot (*open.editor);
    const auto picture = decode (BinaryData::SkinOn_png, BinaryData::SkinOn_pngSize);

    // Where no control draws, every window pixel is the average look of its 4 x 4
    // picture pixels; compare at a few bare spots, allowing for resampling.
    for (const auto spot : { juce::Point<int> (5, 5), juce::Point<int> (780, 20), juce::Point<int> (250, 470),
                             juce::Point<int> (560, 380) })
    {
        const auto w = window.getPixelAt (spot.x, spot.y);
        const auto p = picture.getPixelAt (spot.x * 4 + 2, spot.y * 4 + 2);
        EXPECT_NEAR (w.getRed(), p.getRed(), 6) << spot.toString();
        EXPECT_NEAR (w.getBlue(), p.getBlue(), 6) << spot.toString();
    }
}

TEST (PanelPictures, AreOpaque3200By2000RgbaPngs)
{
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.name);
        ASSERT_GT (picture.size, 33);
        const auto* bytes = reinterpret_cast<const juce::uint8*> (picture.data);
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], 6) << "colour type (6 is RGBA)";
        EXPECT_EQ (bytes[28], 0) << "interlace";

        const auto image = decode (picture.data, picture.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 3200);
        EXPECT_EQ (image.getHeight(), 2000);
        EXPECT_EQ (countNotOpaque (image), 0);
    }
}

TEST (PanelPictures, DifferOnlyInsideThePowerSwitch)
{
    const auto on = decode (pictures[0].data, pictures[0].size);
    const auto off = decode (pictures[1].data, pictures[1].size);

    const auto difference = differenceBounds (on, off);
    ASSERT_TRUE (difference.has_value());
    EXPECT_TRUE ((switchArea * 4).contains (*difference)) << "differences reach " << difference->toString();
}

// The checker itself: a single changed pixel just outside the switch is caught.
TEST (PanelPictures, DifferenceCheckCatchesAStrayPixel)
{
    const auto on = decode (pictures[0].data, pictures[0].size);
    auto altered = on.createCopy();
    altered.setPixelAt (switchArea.getRight() * 4, switchArea.getY() * 4, juce::Colours::red);

    const auto difference = differenceBounds (on, altered);
    ASSERT_TRUE (difference.has_value());
    EXPECT_FALSE ((switchArea * 4).contains (*difference));
}

// Every painted part lies under its control; the places the value labels use stay bare.
TEST (PanelPictures, PaintedPartsLieUnderTheirControls)
{
    const auto on = decode (pictures[0].data, pictures[0].size);
    const auto off = decode (pictures[1].data, pictures[1].size);
    const auto at = [] (const juce::Image& image, float x, float y)
    { return image.getPixelAt (juce::roundToInt (x * 4.0f), juce::roundToInt (y * 4.0f)); };

    struct Spot { const char* what; float x, y; bool (*matches) (juce::Colour); };
    const Spot spots[] {
        { "left platter centre label", 148 + 12, 232, isNearLabelGrey },
        { "right platter centre label", 652 - 12, 232, isNearLabelGrey },
        { "left platter record", 148, 232 - 55, isBlackish },
        { "right platter record", 652 + 55, 232, isBlackish },
        { "left platter blue ring", 148, 232 + 85, isBlue },
        { "right platter blue ring", 652 - 85, 232, isBlue },
        { "depth knob", 352, 248, isBlackish },   { "shape knob", 448, 248, isBlackish },
        { "offset knob", 352, 328, isBlackish },  { "slice knob", 448, 328, isBlackish },
        { "input knob", 66, 432, isBlue },        { "mix knob", 394, 432, isBlue },
        { "output knob", 721, 432, isBlue },
        { "speed label place", 80, 100, isBarePanel },   { "refresh label place", 720, 100, isBarePanel },
        { "depth label place", 324, 218, isBarePanel },  { "slice label place", 475, 299, isBarePanel },
        { "input label place", 36, 403, isBarePanel },   { "output label place", 750, 403, isBarePanel },
    };

    for (const auto& spot : spots)
    {
        const auto c = at (on, spot.x, spot.y);
        EXPECT_TRUE (spot.matches (c)) << spot.what << " is " << describe (c);
    }

    // The key's face beside its legend: lit blue, or dark grey.
    EXPECT_TRUE (isBlue (at (on, 386, 166))) << describe (at (on, 386, 166));
    EXPECT_TRUE (isGrey (at (off, 386, 166))) << describe (at (off, 386, 166));
}
