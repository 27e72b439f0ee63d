// The editor's background: the lit or dark panel picture for the on switch,
// and the embedded pictures themselves.

#include "EditorFixture.h"
#include "ImageChecks.h"
#include "SanitizerHeap.h"

#include <BinaryData.h>

#include <malloc.h>

#include <functional>
#include <set>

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

// JUCE's software renderer, telling of every image it is asked to draw.
class DrawWatchingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    DrawWatchingRenderer (const juce::Image& target, std::function<void (const juce::Image&)> onDraw)
        : juce::LowLevelGraphicsSoftwareRenderer (target), drawn (std::move (onDraw))
    {
    }

    void drawImage (const juce::Image& image, const juce::AffineTransform& transform) override
    {
        drawn (image);
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, transform);
    }

private:
    std::function<void (const juce::Image&)> drawn;
};

// The decoded pictures an editor paints from, known by their pixel data,
// and which of them have been freed since. Holds no reference of its own,
// so it keeps nothing alive that the editor or JUCE's cache would let go.
struct PaintedPictures : juce::ImagePixelData::Listener
{
    ~PaintedPictures() override
    {
        for (auto* data : seen)
            if (freed.count (data) == 0)
                data->listeners.remove (this);
    }

    // The editor's own paint, into a window-sized image; the pixel data of each picture drawn, in order.
    std::vector<juce::ImagePixelData*> paint (juce::Component& editor)
    {
        std::vector<juce::ImagePixelData*> drawn;
        juce::Image window (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        DrawWatchingRenderer renderer (window, [&] (const juce::Image& image)
        {
            auto* data = image.getPixelData();
            drawn.push_back (data);
            if (data != nullptr && seen.insert (data).second)
                data->listeners.add (this);
        });
        juce::Graphics g (renderer);
        editor.paint (g);
        return drawn;
    }

    void imageDataChanged (juce::ImagePixelData*) override {}
    void imageDataBeingDeleted (juce::ImagePixelData* data) override { freed.insert (data); }

    std::set<juce::ImagePixelData*> seen, freed;
};

// Bytes the heap holds in use, mapped blocks included (large pictures get their
// own). Under a sanitizer that owns the heap, glibc's figures stay at zero, so
// the sanitizer's own count stands in.
size_t heapInUse()
{
#if SPINDREL_SANITIZER_OWNS_THE_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

double megabytes (size_t bytes) { return (double) bytes / 1.0e6; }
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

// Lit and dark, the editor paints exactly its whole picture scaled into the
// window: the dark ON key it keeps stands in for the dark picture without a
// pixel's difference.
TEST (EditorPaint, EachStateIsItsWholePictureBitForBit)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    auto& on = *open.processor.treeState.getRawParameterValue (onID);

    for (const auto& [value, picture] : { std::pair { 1.0f, pictures[0] }, std::pair { 0.0f, pictures[1] } })
    {
        SCOPED_TRACE (picture.name);
        on = value;
        juce::Image painted (juce::Image::ARGB, 800, 500, true);
        {
            juce::Graphics g (painted);
            open.editor->paint (g);
        }

        juce::Image expected (juce::Image::ARGB, 800, 500, true);
        {
            juce::Graphics g (expected);
            g.drawImage (decode (picture.data, picture.size), juce::Rectangle<float> (0.0f, 0.0f, 800.0f, 500.0f));
        }

        const auto difference = differenceBounds (painted, expected);
        EXPECT_FALSE (difference.has_value()) << "the painted panel differs from the picture in " << difference->toString();
    }
}

// JUCE's image cache lets a picture go once it has not been asked for in a
// few seconds and nothing else holds it. Painting must not then decode the
// 3200 x 2000 picture again on the message thread (a quarter of a second in
// which the host's window froze): every paint, lit or dark, before and after
// the cache let go, draws from the same decoded pixels, and none of them is
// freed while the editor is open. A second editor paints from them too.
TEST (EditorPaint, PaintingAfterTheImageCacheLetsGoDecodesNothing)
{
    OpenEditor open (OpenEditor::Placement::inMemory);
    auto& on = *open.processor.treeState.getRawParameterValue (onID);
    PaintedPictures pictures;

    on = 1.0f;
    const auto lit = pictures.paint (*open.editor);
    on = 0.0f;
    const auto dark = pictures.paint (*open.editor);
    ASSERT_FALSE (lit.empty());
    ASSERT_FALSE (dark.empty());

    // As after a few idle seconds: the cache drops what only it holds.
    juce::ImageCache::releaseUnusedImages();

    on = 1.0f;
    EXPECT_EQ (pictures.paint (*open.editor), lit) << "the lit panel was painted from other pixels after the cache let go";
    on = 0.0f;
    EXPECT_EQ (pictures.paint (*open.editor), dark) << "the dark panel was painted from other pixels after the cache let go";
    EXPECT_TRUE (pictures.freed.empty()) << pictures.freed.size() << " of the " << pictures.seen.size()
                                         << " pictures painted from were freed while the editor was open";

    OpenEditor second (OpenEditor::Placement::inMemory);
    second.processor.treeState.getRawParameterValue (onID)->store (0.0f);
    EXPECT_EQ (pictures.paint (*second.editor), dark) << "a second editor decoded pictures of its own";
}

// What an open editor holds, as the memory table in docs/performance.md gives it: the lit
// panel decoded whole, 3200 x 2000 pixels of 4 bytes (25.6 MB), and the dark
// ON key with its margin, 224 x 128 pixels (0.11 MB), both from the first
// editor's opening until the last one closes, whatever JUCE's image cache
// does meanwhile, and shared by every editor open in the process. Measured as
// the heap in use, within 0.5 MB (the controls and their texts).
TEST (EditorMemory, AnOpenEditorHoldsWhatTheManualSays)
{
    const auto readmeMegabytes = (3200.0 * 2000.0 * 4.0 + 224.0 * 128.0 * 4.0) / 1.0e6;
    const auto paintBothStates = [] (TarnlowSpindrelAudioProcessor& processor, juce::Component& editor)
    {
        for (const auto value : { 0.0f, 1.0f })
        {
            processor.treeState.getRawParameterValue (onID)->store (value);
            juce::Image window (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
            juce::Graphics g (window);
            editor.paintEntireComponent (g, true);
        }
    };

    TarnlowSpindrelAudioProcessor first, second;
    {
        // What stays for the process's life once any editor has opened (the label font) is not the editor's.
        std::unique_ptr<juce::AudioProcessorEditor> editor (first.createEditorIfNeeded());
        paintBothStates (first, *editor);
        first.editorBeingDeleted (editor.get());
    }
    juce::ImageCache::releaseUnusedImages();
    const auto before = heapInUse();

    std::unique_ptr<juce::AudioProcessorEditor> editor (first.createEditorIfNeeded());
    paintBothStates (first, *editor);
    juce::ImageCache::releaseUnusedImages();
    const auto heldByOne = megabytes (heapInUse() - before);
    EXPECT_NEAR (heldByOne, readmeMegabytes, 0.5) << "one open editor holds " << heldByOne << " MB";

    std::unique_ptr<juce::AudioProcessorEditor> another (second.createEditorIfNeeded());
    paintBothStates (second, *another);
    juce::ImageCache::releaseUnusedImages();
    const auto heldByTwo = megabytes (heapInUse() - before);
    EXPECT_NEAR (heldByTwo, readmeMegabytes, 0.5) << "two open editors hold " << heldByTwo << " MB: the second decoded its own pictures";

    second.editorBeingDeleted (another.get());
    another.reset();
    first.editorBeingDeleted (editor.get());
    editor.reset();
    juce::ImageCache::releaseUnusedImages();
    const auto heldByNone = megabytes (heapInUse() - before);
    EXPECT_NEAR (heldByNone, 0.0, 0.5) << "with every editor closed " << heldByNone << " MB are still held";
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
