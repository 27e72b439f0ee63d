/*
 * Paints the panel pictures the skin generator saves. drawPanel builds the shared image: a grained
 * metal surface, bevelled edges, engraved header text, a groove, a recessed plate, two platters,
 * black and blue knobs with captions, and the dark seat of the power key. drawPowerKey then paints
 * the key, lit or unlit, onto a copy of that image and clips itself to switchArea. All geometry is
 * given in window pixels and multiplied by s on the way to the image. Elements are painted back to
 * front, so each later fill covers part of the earlier ones.
 */
#include "PanelArtwork.h"

// Light falls from the upper left: highlights sit top-left, shadows bottom-right.
// Everything is placed in window pixels and multiplied by the scale here.

namespace PanelArtwork
{
namespace
{
// Every coordinate passes through px or circle, or is multiplied by s, before it reaches the
// image.
constexpr float s = (float) scale;

// With a scale of 2, px (10, 20, 30, 40) gives the image rectangle (20, 40, 60, 80).
juce::Rectangle<float> px (float x, float y, float w, float h) { return { x * s, y * s, w * s, h * s }; }
// The centre and diameter are in window pixels: circle ({148, 232}, 44) is the box at (126, 210),
// 44 wide, before scaling.
juce::Rectangle<float> circle (juce::Point<float> centre, float diameter)
{
    return px (centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter);
}

// Sets full opacity on a 0xRRGGBB value.
juce::Colour hex (juce::uint32 rgb) { return juce::Colour (0xff000000 | rgb); }

//==============================================================================
juce::Typeface::Ptr loadTypeface (const char* path, juce::String& error)
{
    juce::MemoryBlock data;
    // A missing or empty file gives a null typeface and sets error. A later failure replaces the
    // message rather than adding to it.
    if (! juce::File (path).loadFileAsData (data) || data.isEmpty())
    {
        error = juce::String ("missing font ") + path;
        return {};
    }
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// The text's outline, spaced so that it fills the box's width at the box's
// height where the spacing allows, then fitted into the box and centred.
juce::Path textInBox (const juce::Typeface::Ptr& typeface, const juce::String& text, juce::Rectangle<float> box,
                      float minSpacing = -0.05f, float maxSpacing = 0.6f)
{
    // The height is fixed at 100 units because the finished path is scaled into the box anyway;
    // only the width-to-height ratio matters.
    const auto outline = [&] (float spacing)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (typeface).withHeight (100.0f).withExtraKerningFactor (spacing), text, 0, 0);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    };
    const auto aspect = [] (const juce::Path& p) { return p.getBounds().getWidth() / p.getBounds().getHeight(); };

    // A box of 127 by 12 asks for a ratio of about 10.6.
    const auto target = box.getWidth() / box.getHeight();
    float low = minSpacing, high = maxSpacing;
    // Forty halvings of the spacing range. Wider spacing makes wider text, so a ratio below the
    // target raises the lower bound. A target outside the range settles on its edge.
    for (int i = 0; i < 40; ++i)
    {
        const auto middle = 0.5f * (low + high);
        (aspect (outline (middle)) < target ? low : high) = middle;
    }

    auto path = outline (0.5f * (low + high));
    // Centred placement scales evenly, so any ratio the spacing could not reach shows as margins
    // on two sides of the box.
    path.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                             .getTransformToFit (path.getBounds(), box));
    return path;
}

// Printed on the panel: a faint light edge below each letter makes it sit in the surface.
void engrave (juce::Graphics& g, const juce::Path& text, juce::Colour ink)
{
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    // The light copy goes 0.375 window pixels lower, and the ink drawn over it leaves only a
    // sliver along the bottom edges.
    g.fillPath (text, juce::AffineTransform::translation (0.0f, 0.75f * s * 0.5f));
    g.setColour (ink);
    g.fillPath (text);
}

juce::Path ellipse (juce::Rectangle<float> r)
{
    juce::Path p;
    p.addEllipse (r);
    return p;
}

juce::Path ringPath (juce::Point<float> centre, float innerDiameter, float outerDiameter)
{
    auto p = ellipse (circle (centre, outerDiameter));
    p.addEllipse (circle (centre, innerDiameter));
    // Even-odd filling makes the inner circle a hole, leaving only the band between the two
    // diameters.
    p.setUsingNonZeroWinding (false);
    return p;
}

// The focus and radius are in window pixels. Stop positions run from 0 at the focus to 1 at
// radius, and point2 only sets that distance.
void fillRadial (juce::Graphics& g, const juce::Path& area, juce::Point<float> focus, float radius,
                 std::initializer_list<std::pair<double, juce::Colour>> stops)
{
    juce::ColourGradient gradient;
    gradient.isRadial = true;
    gradient.point1 = focus * s;
    gradient.point2 = (focus + juce::Point<float> (radius, 0.0f)) * s;
    for (const auto& [position, colour] : stops)
        gradient.addColour (position, colour);
    g.setGradientFill (gradient);
    g.fillPath (area);
}

void fillLinear (juce::Graphics& g, const juce::Path& area, juce::Point<float> from, juce::Colour a,
                 juce::Point<float> to, juce::Colour b)
{
    g.setGradientFill (juce::ColourGradient (a, from * s, b, to * s, false));
    g.fillPath (area);
}

void shadow (juce::Graphics& g, const juce::Path& shape, float alpha, float radius, juce::Point<float> offset)
{
    // The blur radius and the offset are rounded to whole image pixels after scaling, so at a
    // small scale the smallest shadows can lose their offset.
    juce::DropShadow (juce::Colours::black.withAlpha (alpha), juce::roundToInt (radius * s),
                      { juce::roundToInt (offset.x * s), juce::roundToInt (offset.y * s) })
        .drawForPath (g, shape);
}

//==============================================================================
void drawSurface (juce::Image& image)
{
    {
        // This Graphics ends with the block, before the pixels are edited directly below. The
        // diagonal runs from the top left to (800, 500) in window pixels, and the extra stop keeps
        // the upper part light longer.
        juce::Graphics g (image);
        juce::ColourGradient gradient (hex (0xe4e4e4), 0.0f, 0.0f, hex (0xbdbdbd), 800.0f * s, 500.0f * s, false);
        gradient.addColour (0.35, hex (0xdedede));
        g.setGradientFill (gradient);
        g.fillAll();
    }

    // A fine horizontal grain, as on bead-blasted and brushed aluminium: runs of
    // a slightly lighter or darker tone, the same along each run so the picture
    // stays compact.
    juce::Random random (0x5157);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // The fixed seed makes the grain the same on every run, so regenerated skins match byte
        // for byte. Each row shifts by -1 to 1, and each run adds another -1 to 1, for -2 to 2 in
        // all.
        const int rowTone = random.nextInt (3) - 1;
        for (int x = 0; x < image.getWidth();)
        {
            // Runs are 24 to 223 pixels long; the last run of a row is cut at the image's width.
            const int run = 24 + random.nextInt (200);
            const int tone = rowTone + random.nextInt (3) - 1;
            for (int end = juce::jmin (image.getWidth(), x + run); x < end; ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                // Tones are clamped to 0..255, and the alpha is forced opaque.
                const auto shift = [tone] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, v + tone); };
                pixels.setPixelColour (x, y, juce::Colour (shift (c.getRed()), shift (c.getGreen()),
                                                           shift (c.getBlue()), (juce::uint8) 255));
            }
        }
    }
}

void drawPanelEdges (juce::Graphics& g)
{
    // Bevel: a light top and left edge, a darker right edge.
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    // The light and dark sides stop at 494, where the shadow band along the lower edge takes over.
    g.fillRect (px (0, 0, 800, 1));
    g.fillRect (px (0, 0, 1, 494));
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRect (px (799, 0, 1, 494));

    // The panel's lower edge falls away into shadow.
    g.setGradientFill (juce::ColourGradient (hex (0xa8a8a8).withAlpha (0.0f), 0.0f, 492.0f * s, hex (0x333333),
                                             0.0f, 500.0f * s, false));
    g.fillRect (px (0, 492, 800, 8));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRect (px (0, 494, 800, 0.5f));
}

// Engraved grooves and a recessed plate give the surface its structure.
void drawGroove (juce::Graphics& g, float x1, float x2, float y)
{
    // A dark line with a light line just under it reads as a cut lit from above: the lower wall
    // catches the light.
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.fillRect (px (x1, y, x2 - x1, 0.75f));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (px (x1, y + 0.75f, x2 - x1, 0.75f));
}

void drawRecessedPlate (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // r and the corner radius are converted to image pixels here; area and corner come in window
    // pixels.
    const auto r = px (area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Path plate;
    plate.addRoundedRectangle (r, corner * s);

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.06f), r.getTopLeft(),
                                             juce::Colours::black.withAlpha (0.02f), r.getBottomRight(), false));
    g.fillPath (plate);

    // Inner shadow under the top-left lip, a light catch on the bottom-right lip.
    g.saveState();
    // The clip keeps the shadow inside the plate. The shadow is cast by a large rectangle with the
    // plate cut out (even-odd), so its blur falls inward from the edges. The offset of (0.8, 1.0)
    // pushes it under the top and left lips. The 40-pixel margin keeps the rectangle's own outer
    // edge far from the plate.
    g.reduceClipRegion (plate);
    juce::Path outside;
    outside.addRectangle (r.expanded (40.0f * s));
    outside.addPath (plate);
    outside.setUsingNonZeroWinding (false);
    shadow (g, outside, 0.35f, 2.5f, { 0.8f, 1.0f });
    g.restoreState();

    g.setColour (juce::Colours::white.withAlpha (0.75f));
    // The light stroke is shifted down and right to catch the lower lips, then the dark outline is
    // drawn in place over it.
    g.strokePath (plate, juce::PathStrokeType (0.6f * s), juce::AffineTransform::translation (0.4f * s, 0.5f * s));
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.strokePath (plate, juce::PathStrokeType (0.5f * s));
}

//==============================================================================
// Soft-edged light bands across the record, where the lamp catches the grooves.
void drawGrooveSheen (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                      float angle, float alpha)
{
    // Fourteen wedges widen from 0.02 to 0.384 radians either side of the angle, each adding
    // alpha/14, so the band is brightest in the middle and fades at its edges. Each band has two
    // opposite wedges, pi apart.
    for (int layer = 0; layer < 14; ++layer)
    {
        const auto halfWidth = 0.02f + 0.028f * (float) layer;
        for (const float side : { 0.0f, juce::MathConstants<float>::pi })
        {
            juce::Path wedge;
            // The diameter is twice outerRadius, and the inner proportion cuts out the centre, so
            // the wedges cover only the grooved ring.
            wedge.addPieSegment (circle (centre, outerRadius * 2.0f), angle + side - halfWidth,
                                 angle + side + halfWidth, innerRadius / outerRadius);
            g.setColour (juce::Colours::white.withAlpha (alpha / 14.0f));
            g.fillPath (wedge);
        }
    }
}

void drawPlatter (juce::Graphics& g, juce::Point<float> c)
{
    // Halo: the chrome lip around the platter, lit from the upper left.
    const auto halo = ringPath (c, 178.0f, 200.0f);
    // The radius of 100 is the ring's outer edge, so the stops fall at radii 86, 92 and 100. The
    // ring starts at 89, the highlight sits inside it, and the outer edge fades out.
    fillRadial (g, halo, c, 100.0f, { { 0.86, hex (0xb9b9b9) }, { 0.92, hex (0xf4f4f4) }, { 1.0, hex (0xe2e2e2).withAlpha (0.0f) } });
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.55f), (c + juce::Point<float> (-60, -60)) * s,
                                             juce::Colours::black.withAlpha (0.18f), (c + juce::Point<float> (60, 60)) * s, false));
    g.fillPath (ringPath (c, 178.0f, 196.0f));

    // Rim and the shadow the raised record throws on it.
    const auto rim = ellipse (circle (c, 182.0f));
    // The shadow goes down first and the rim fills over it, so only its offset part shows below
    // and to the right.
    shadow (g, rim, 0.45f, 3.0f, { 1.2f, 1.8f });
    fillLinear (g, rim, c + juce::Point<float> (-70, -70), hex (0x5e5e5e), c + juce::Point<float> (70, 70), hex (0x434343));

    // The blue ring just outside the record.
    fillLinear (g, ellipse (circle (c, 175.0f)), c + juce::Point<float> (-60, -70), hex (0x6aaaff),
                c + juce::Point<float> (60, 70), hex (0x3f88f0));
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawEllipse (circle (c, 174.0f), 0.4f * s);

    // The record: black vinyl with fine grooves and two sheen bands.
    const auto record = ellipse (circle (c, 165.0f));
    fillRadial (g, record, c + juce::Point<float> (-20, -25), 110.0f,
                { { 0.0, hex (0x1c1c1c) }, { 0.6, hex (0x111111) }, { 1.0, hex (0x060606) } });

    juce::Random random (0x7ec0);
    // 112 rings, half a window pixel apart, from radius 25 to 80.5. The rings at 42.5, 43 and
    // 43.5, and those around 61.5, are left blank as the gaps between tracks.
    for (float r = 25.0f; r < 81.0f; r += 0.5f)
    {
        const bool gap = std::abs (r - 43.0f) < 0.8f || std::abs (r - 61.5f) < 0.8f;
        const auto tone = gap ? 0.0f : 0.03f + 0.05f * random.nextFloat();
        g.setColour (juce::Colours::white.withAlpha (tone));
        g.drawEllipse (circle (c, 2.0f * r), 0.22f * s);
    }
    // The sheen spans 24 to 81.5, just beyond the grooved rings on both sides.
    drawGrooveSheen (g, c, 24.0f, 81.5f, -0.8f, 0.16f);
    drawGrooveSheen (g, c, 24.0f, 81.5f, 0.55f, 0.05f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawEllipse (circle (c, 164.0f), 0.4f * s);

    // Centre label with its spindle.
    const auto label = ellipse (circle (c, 44.0f));
    // As with the rim, the shadow comes before the fill that covers it.
    shadow (g, label, 0.6f, 1.0f, { 0.3f, 0.4f });
    fillRadial (g, label, c + juce::Point<float> (-7, -8), 30.0f,
                { { 0.0, hex (0xf4f4f4) }, { 0.7, hex (0xededed) }, { 1.0, hex (0xdadada) } });
    g.setColour (hex (0x9a9a9a));
    g.drawEllipse (circle (c, 37.0f), 0.3f * s);
    g.drawEllipse (circle (c, 35.5f), 0.15f * s);

    const auto spindle = ellipse (circle (c, 5.0f));
    shadow (g, spindle, 0.5f, 0.6f, { 0.3f, 0.4f });
    fillRadial (g, spindle, c + juce::Point<float> (-0.8f, -1.0f), 3.0f,
                { { 0.0, hex (0x8a8a8a) }, { 0.45, hex (0x3a3a3a) }, { 1.0, hex (0x1a1a1a) } });
}

// A small black knob: satin top, bevelled edge, soft shadow.
void drawBlackKnob (juce::Graphics& g, juce::Point<float> c, float diameter)
{
    const auto body = ellipse (circle (c, diameter));
    shadow (g, body, 0.5f, 2.5f, { 1.2f, 1.8f });
    // The body's gradient runs from the upper left to the lower right. Only a 2-pixel edge of it
    // stays visible around the inset top.
    fillLinear (g, body, c + juce::Point<float> (-12, -14), hex (0x3a3a3a), c + juce::Point<float> (12, 14), hex (0x050505));

    const auto top = ellipse (circle (c, diameter - 4.0f));
    fillRadial (g, top, c + juce::Point<float> (-5, -6), diameter * 0.8f,
                { { 0.0, hex (0x2c2c2c) }, { 0.55, hex (0x161616) }, { 1.0, hex (0x0b0b0b) } });
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawEllipse (circle (c, diameter - 4.0f), 0.3f * s);
}

void drawBlueKnob (juce::Graphics& g, juce::Point<float> c, float diameter)
{
    const auto body = ellipse (circle (c, diameter));
    shadow (g, body, 0.5f, 2.8f, { 1.3f, 2.0f });
    fillLinear (g, body, c + juce::Point<float> (-14, -16), hex (0x4a98ff), c + juce::Point<float> (14, 16), hex (0x0f62c8));

    const auto top = ellipse (circle (c, diameter - 4.0f));
    // The focus of the radial fill sits up and to the left of the centre, so the dome looks lit
    // from the upper left.
    fillRadial (g, top, c + juce::Point<float> (-6, -7), diameter * 0.85f,
                { { 0.0, hex (0x5aa2ff) }, { 0.35, hex (0x398dfe) }, { 1.0, hex (0x1c80f4) } });
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawEllipse (circle (c, diameter - 4.0f), 0.3f * s);

    // The lamp's reflection on the dome.
    auto glint = ellipse (circle (c + juce::Point<float> (-6.0f, -7.0f), 9.0f));
    // The final true makes the fade radial, from the glint's centre outward.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), (c + juce::Point<float> (-6, -7)) * s,
                                             juce::Colours::white.withAlpha (0.0f), (c + juce::Point<float> (-1.5f, -2.5f)) * s, true));
    g.fillPath (glint);
}

void drawCaption (juce::Graphics& g, const juce::Typeface::Ptr& typeface, const juce::String& text, float x1,
                  float x2, float y1, float y2)
{
    // The caption is fitted between edges x1..x2 and y1..y2 with the default spacing limits.
    engrave (g, textInBox (typeface, text, px (x1, y1, x2 - x1, y2 - y1)), hex (0x111111));
}

//==============================================================================
// The key's seat is the same in both pictures; it lies under the key itself.
void drawKeySeat (juce::Graphics& g)
{
    juce::Path seat;
    // The seat reaches 1.5 window pixels beyond the key on each side (379.5 to 420.5 against 381
    // to 419), so it shows as a dark border around either key.
    seat.addRoundedRectangle (px (379.5f, 151.5f, 41.0f, 21.0f), 5.0f * s);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillPath (seat);
}
} // namespace

//==============================================================================
Typefaces Typefaces::loadFromSystem (juce::String& error)
{
    // A failed load leaves that member null and error set; the caller has to check error before
    // drawing.
    Typefaces t;
    t.wordmark = loadTypeface ("/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", error);
    t.title = loadTypeface ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Black.ttf", error);
    t.subtitle = loadTypeface ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Light.ttf", error);
    t.caption = loadTypeface ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf", error);
    return t;
}

juce::Image drawPanel (const Typefaces& fonts)
{
    // The image starts cleared, and drawSurface then fills all of it.
    juce::Image image (juce::Image::ARGB, windowWidth * scale, windowHeight * scale, true);
    drawSurface (image);

    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawPanelEdges (g);

    // Header: maker, product and what it does.
    engrave (g, textInBox (fonts.wordmark, "TARNLOW", px (14, 24, 127, 12)), hex (0x0a0a0a));
    // The spacing limits here are narrower than the defaults, so the wide box is not filled by
    // stretching the gaps between letters.
    engrave (g, textInBox (fonts.title, "SPINDREL", px (290, 26, 218, 30), -0.05f, 0.3f), hex (0x0a0a0a));
    engrave (g, textInBox (fonts.subtitle, "tempo-synced turntable stop & spin-up", px (305, 66, 191, 12), 0.03f, 0.2f),
             hex (0x1a1a1a));

    drawGroove (g, 18.0f, 782.0f, 383.0f);
    drawRecessedPlate (g, { 306.0f, 198.0f, 188.0f, 176.0f }, 8.0f);

    // The platters mirror each other across the middle: 148 and 652 add up to 800.
    for (const auto centre : { juce::Point<float> (148, 232), juce::Point<float> (652, 232) })
        drawPlatter (g, centre);
    drawCaption (g, fonts.caption, "SPEED", 115, 184, 357, 371);
    drawCaption (g, fonts.caption, "REFRESH", 602, 699, 357, 371);

    for (const auto centre : { juce::Point<float> (352, 248), juce::Point<float> (448, 248),
                               juce::Point<float> (352, 328), juce::Point<float> (448, 328) })
        drawBlackKnob (g, centre, 37.5f);
    drawCaption (g, fonts.caption, "DEPTH", 335, 370, 276, 284);
    drawCaption (g, fonts.caption, "SHAPE", 430, 466, 276, 284);
    drawCaption (g, fonts.caption, "OFFSET", 332, 374, 356, 364);
    drawCaption (g, fonts.caption, "SLICE", 431, 463, 356, 364);

    // The three blue knobs share one row, at the left, the centre and the right.
    for (const auto centre : { juce::Point<float> (66, 432), juce::Point<float> (394, 432), juce::Point<float> (721, 432) })
        drawBlueKnob (g, centre, 40.0f);
    drawCaption (g, fonts.caption, "IN", 63, 73, 460, 468);
    drawCaption (g, fonts.caption, "MIX", 384, 404, 460, 468);
    drawCaption (g, fonts.caption, "OUT", 709, 731, 460, 468);

    // The seat goes on last, so the key that drawPowerKey adds to each copy covers all of it but
    // its border.
    drawKeySeat (g);
    return image;
}

void drawPowerKey (juce::Image& panel, const Typefaces& fonts, bool lit)
{
    juce::Graphics g (panel);
    // The clip confines everything below, glow and shadow included, to switchArea, so the two
    // pictures differ only inside it.
    g.reduceClipRegion (switchArea * scale);

    const auto keyArea = px (381, 153, 38, 18);
    juce::Path key;
    key.addRoundedRectangle (keyArea, 4.0f * s);

    if (lit)
    {
        // The lamp behind the key spills blue light onto the panel around it;
        // the halo is kept flat enough to fade out inside the switch area.
        juce::Path halo;
        halo.addRoundedRectangle (keyArea.expanded (2.5f * s, 1.0f * s), 5.0f * s);
        // Two passes of the same zero-offset blur deepen the blue glow around the key.
        for (int pass = 0; pass < 2; ++pass)
            juce::DropShadow (hex (0x2f8cff), juce::roundToInt (2.0f * s), {}).drawForPath (g, halo);
        juce::DropShadow (hex (0x9ccaff), juce::roundToInt (1.0f * s), {}).drawForPath (g, key);
    }
    else
    {
        // Unlit, the key only casts an ordinary shadow down and to the right.
        shadow (g, key, 0.45f, 1.5f, { 0.6f, 0.9f });
    }

    const auto top = lit ? hex (0x4a9af0) : hex (0x868686);
    const auto bottom = lit ? hex (0x1d6cc8) : hex (0x626262);
    // The gradient runs from the key's top at 153 to its bottom at 171 (153 + 18).
    fillLinear (g, key, { 381, 153 }, top, { 381, 171 }, bottom);

    if (lit)
    {
        // Light shining through the key's face.
        fillRadial (g, key, { 400, 162 }, 22.0f, { { 0.0, hex (0x5aaaff).withAlpha (0.55f) }, { 1.0, hex (0x2378dc).withAlpha (0.0f) } });
    }

    juce::Path shine;
    // The shine covers the upper 7 pixels of the key and fades from 154 to 161.
    shine.addRoundedRectangle (px (382.5f, 154.0f, 35.0f, 7.0f), 3.0f * s);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (lit ? 0.35f : 0.22f), 0.0f, 154.0f * s,
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, 161.0f * s, false));
    g.fillPath (shine);

    g.setColour (juce::Colours::black);
    // The outline comes after the fills, so it stays crisp on top of them.
    g.strokePath (key, juce::PathStrokeType (0.9f * s));

    // The 14-by-7 box is centred on (400, 162), the middle of the key.
    const auto legend = textInBox (fonts.caption, "ON", px (393, 158.5f, 14, 7), 0.05f, 0.3f);
    if (lit)
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        // A white blur makes the lit legend glow, and the solid white fill below sits on top of
        // it.
        juce::DropShadow (juce::Colours::white.withAlpha (0.7f), juce::roundToInt (0.8f * s), {}).drawForPath (g, legend);
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setColour (hex (0x2b2b2b));
    }
    g.fillPath (legend);
}
} // namespace PanelArtwork
