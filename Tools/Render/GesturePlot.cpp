/*
 * Renders one cycle of the effect, as GestureCycle lays it out, into a fixed-size image or PNG
 * bytes. draw builds a Painter, whose constructor makes the cycle from the settings and picks the
 * window of samples the detail panels enlarge. paint then draws the header, a strip of the whole
 * cycle's phases, zoom lines, two detail panels on one time scale (read positions above, playback
 * speed below) and a legend. Each curve is sampled per half pixel and asks the cycle which signal
 * is heard at that sample, drawing heard stretches solid and the rest dashed.
 */
#include "GesturePlot.h"

#include "Parameters.h"

#include <BinaryData.h>

#include <cmath>
#include <functional>
#include <vector>

namespace GesturePlot
{
namespace
{
using Heard = GestureCycle::Heard;

// The image size is fixed; every layout rectangle below is in these pixels.
constexpr int imageWidth = 1200;
constexpr int imageHeight = 800;

namespace Palette
{
const juce::Colour background { 0xfffbfaf7 };
const juce::Colour ink { 0xff262420 };
const juce::Colour muted { 0xff77726a };
const juce::Colour grid { 0xffe4e0d7 };
const juce::Colour wait { 0xffe8e2d3 };
const juce::Colour tail { 0xffefede7 };
const juce::Colour voiceA { 0xffd2612a };
const juce::Colour voiceB { 0xff2b6fb0 };
const juce::Colour live { 0xff6f6a61 };
const juce::Colour handOver { 0xff8b5cb0 };
const juce::Colour sliceDry { 0xffa39d90 };
} // namespace Palette

// Whole values print without decimals; others keep up to the given decimals with trailing zeros
// and a bare point trimmed, so 12.50 with two decimals prints 12.5.
juce::String number (double value, int decimals = 1)
{
    if (std::abs (value - std::round (value)) < 1.0e-6)
        return juce::String ((juce::int64) std::round (value));

    return juce::String (value, decimals).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// A length in quarter notes as a note value: "3/16", "1/2", "1 bar + 1/8".
juce::String noteText (double quarterNotes)
{
    // Counts sixty-fourth notes, sixteen to a quarter and 64 to a bar, so bars here are four
    // quarters. For 0.75 quarters: 12 sixty-fourths, no bars, rest 12/64 halved twice to 3/16; 4.5
    // quarters gives 72, one bar and 8/64, reduced to "1 bar + 1/8".
    const auto sixtyFourths = (juce::int64) std::llround (quarterNotes * 16.0);
    if (sixtyFourths == 0)
        return "0";

    const auto bars = sixtyFourths / 64;
    auto rest = sixtyFourths % 64, denominator = (juce::int64) 64;
    while (rest > 0 && rest % 2 == 0)
    {
        rest /= 2;
        denominator /= 2;
    }

    juce::String text;
    if (bars > 0)
        text << bars << (bars == 1 ? " bar" : " bars");
    if (rest > 0)
        text << (bars > 0 ? " + " : "") << rest << "/" << denominator;
    return text;
}

// Rounds span / maximumTicks up to 1, 2 or 5 times a power of ten: a 1000 ms span with 6 ticks
// gives a rough 166.7 and a step of 200.
double niceStep (double span, int maximumTicks)
{
    const double rough = span / juce::jmax (1, maximumTicks);
    const double decade = std::pow (10.0, std::floor (std::log10 (rough)));

    for (const double factor : { 1.0, 2.0, 5.0, 10.0 })
        if (factor * decade >= rough)
            return factor * decade;

    return 10.0 * decade;
}

// Maps a range of values onto a range of pixels.
struct Scale
{
    // pixelTo may lie below pixelFrom: the value panels pass their bottom edge as pixelFrom so
    // values grow upwards.
    double from, to;
    float pixelFrom, pixelTo;

    float operator() (double v) const { return pixelFrom + (float) ((v - from) / (to - from)) * (pixelTo - pixelFrom); }
    // Maps a pixel back to a value, which plotCurve uses to turn each half-pixel step into a
    // sample index.
    double inverse (float pixel) const { return from + (double) ((pixel - pixelFrom) / (pixelTo - pixelFrom)) * (to - from); }
};

class Painter
{
public:
    Painter (juce::Graphics& graphics, const Settings& s)
        : g (graphics),
          settings (s),
          cycle (s),
          typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::DMSansRegular_ttf, BinaryData::DMSansRegular_ttfSize))
    {
        // The gesture ends at the capture's end, or earlier when the cycle cuts it off.
        const int gestureEnd = juce::jmin (cycle.captureEnd(), cycle.cycleLength);
        const int span = juce::jmax (1, gestureEnd - cycle.captureStart());

        // Wide enough to show the gesture and a little of what comes before and after it.
        const int margin = juce::jmax (span / 8, 2 * cycle.fadeLength);
        // The margin is an eighth of the gesture or two fades, whichever is longer: a 12000-sample
        // gesture gets 1500 samples either side unless two fades exceed that, and the window is
        // clamped to the cycle.
        detailFrom = juce::jmax (0, cycle.captureStart() - margin);
        detailTo = juce::jmin (cycle.cycleLength, gestureEnd + margin);

        // When the window would cover more than eight tenths of the cycle, in integer samples, the
        // detail simply shows the whole cycle.
        if (detailTo - detailFrom > cycle.cycleLength * 8 / 10)
        {
            detailFrom = 0;
            detailTo = cycle.cycleLength;
        }
    }

    void paint()
    {
        g.fillAll (Palette::background);
        paintHeader();

        // Only the header is drawn when either division is under two samples, since GestureCycle
        // then has no gesture.
        if (cycle.cycleLength < 2 || ! cycle.hasGesture())
        {
            text ("At this tempo and rate the divisions are shorter than two samples: there is no gesture to draw.",
                  { plotLeft, 150.0f, plotRight - plotLeft, 30.0f }, 16.0f, Palette::ink);
            return;
        }

        // The strip and zoom lines come first; in the detail, the phase shading is painted before
        // the curves so they sit on top of it, and the shared time axis goes under the speed
        // panel.
        paintCycleStrip();
        paintZoomLines();

        const Scale time { (double) detailFrom, (double) detailTo, plotLeft, plotRight };
        paintPhaseBands (time);
        paintPositions (time);
        paintSpeeds (time);
        paintTimeAxis (time, speedPanel.getBottom() + 6.0f, false);
        paintLegend();
    }

private:
    //==============================================================================
    void paintHeader()
    {
        auto title = "Spindrel: one cycle of the gesture at " + number (settings.bpm, 2) + " BPM and "
                     + number (settings.sampleRate / 1000.0, 1) + " kHz";
        // isOn only changes the title; the drawing is the same.
        if (! settings.isOn)
            title << " (on is off: none of it is heard)";

        text (title, { plotLeft, 14.0f, plotRight - plotLeft, 28.0f }, 22.0f, Palette::ink);

        // The division name comes from Parameters::noteDivisions at the same index the cycle's
        // length was built from.
        const auto divisionText = [&] (const char* label, int index, int length)
        {
            return juce::String (label) + " " + Parameters::noteDivisions[(size_t) index].name + " ("
                   + number (milliseconds (length), 1) + " ms)";
        };

        const juce::StringArray parts { divisionText ("speed", settings.speedIndex, cycle.captureLength),
                                        divisionText ("refresh", settings.refreshIndex, cycle.cycleLength),
                                        "depth " + number (settings.depth, 2) + " %",
                                        "shape " + number (settings.shape, 2) + " %",
                                        "offset " + number (settings.offset, 2) + " %",
                                        "slice " + number (settings.slice, 2) + " %" };
        text (parts.joinIntoString ("      "), { plotLeft, 44.0f, plotRight - plotLeft, 20.0f }, 15.0f, Palette::muted);

        // Shown only when the capture's end lies past the cycle's length.
        if (cycle.hasGesture() && cycle.isCutOff())
            text ("The cycle is shorter than the capture: the next cycle starts after "
                      + number (milliseconds (cycle.cycleLength - cycle.captureStart()), 1) + " ms of the "
                      + number (milliseconds (cycle.captureLength), 1) + " ms capture and cuts the gesture off.",
                  { plotLeft, 62.0f, plotRight - plotLeft, 16.0f }, 13.0f, Palette::voiceA.darker (0.3f));
    }

    //==============================================================================
    // The whole cycle as a strip of phases.
    void paintCycleStrip()
    {
        // This scale spans the whole cycle, unlike the detail panels' window.
        const Scale time { 0.0, (double) cycle.cycleLength, plotLeft, plotRight };
        const auto band = [&] (int from, int to) { return strip.withLeft (time (from)).withRight (time (to)); };

        text ("The whole cycle", { plotLeft, strip.getY() - 42.0f, 300.0f, 18.0f }, 14.0f, Palette::ink);

        const int end = juce::jmin (cycle.captureEnd(), cycle.cycleLength);
        // The slow-down band ends ceil(h) samples after the capture starts, the same split speedA
        // and speedB use, and never past the gesture's end.
        const int middle = juce::jmin (end, cycle.captureStart() + (int) std::ceil (cycle.gesture.h));

        // fillBand skips zero-width bands, so with no offset there is no wait band and with a
        // cut-off capture no tail.
        fillBand (band (0, cycle.captureStart()), Palette::wait, "offset wait");
        fillBand (band (cycle.captureStart(), middle), Palette::voiceA.withAlpha (0.75f), "slow-down");
        fillBand (band (middle, end), Palette::voiceB.withAlpha (0.75f), "spin-up");
        fillBand (band (end, cycle.cycleLength), Palette::tail, "dry tail");
        hatchSliceDry (time, strip, true);

        g.setColour (Palette::ink.withAlpha (0.6f));
        g.drawRect (strip, 1.0f);

        // Note values go above the strip here, between the title and the strip.
        paintTimeAxis (time, strip.getBottom() + 4.0f, true);
    }

    void paintZoomLines()
    {
        const Scale time { 0.0, (double) cycle.cycleLength, plotLeft, plotRight };
        const float top = strip.getBottom() + 38.0f;

        g.setColour (Palette::muted.withAlpha (0.45f));
        juce::Path lines;
        // Each line runs from a detail edge on the strip's scale to the matching edge of the
        // detail panels, showing which stretch is enlarged.
        lines.startNewSubPath (time (detailFrom), top);
        lines.lineTo (plotLeft, positionPanel.getY() - 24.0f);
        lines.startNewSubPath (time (detailTo), top);
        lines.lineTo (plotRight, positionPanel.getY() - 24.0f);
        g.strokePath (lines, juce::PathStrokeType (1.0f));

        text ("The gesture, closer", { plotLeft + 8.0f, positionPanel.getY() - 44.0f, 300.0f, 18.0f }, 14.0f, Palette::ink);
    }

    //==============================================================================
    // Shading shared by both detail panels: wait, tail, hand-over, and where the slice keeps the dry signal.
    void paintPhaseBands (const Scale& time)
    {
        // A column is clamped to the detail window and reaches from the top of the position panel
        // to the bottom of the speed panel.
        const auto column = [&] (int from, int to)
        {
            return juce::Rectangle<float>::leftTopRightBottom (time (juce::jmax (from, detailFrom)), positionPanel.getY(),
                                                              time (juce::jmin (to, detailTo)), speedPanel.getBottom());
        };

        const int end = juce::jmin (cycle.captureEnd(), cycle.cycleLength);

        for (auto* panel : { &positionPanel, &speedPanel })
        {
            g.setColour (juce::Colours::white);
            g.fillRect (*panel);
        }

        // Shading is clipped to each panel in turn, so the gap between the panels stays the
        // background colour.
        const auto shade = [&] (juce::Rectangle<float> area, juce::Colour colour, const juce::String& label)
        {
            if (area.getWidth() <= 0.0f)
                return;

            for (auto* panel : { &positionPanel, &speedPanel })
            {
                g.setColour (colour);
                g.fillRect (area.getIntersection (*panel));
            }

            bandLabel (label, area);
        };

        shade (column (detailFrom, cycle.captureStart()), Palette::wait, "offset wait");
        shade (column (end, detailTo), Palette::tail, "dry tail");

        const auto handOver = column (cycle.handOverStart(), cycle.handOverStart() + cycle.fadeLength);
        // The hand-over gets an empty name so bandLabel draws none; its label goes at the top of
        // the position panel instead, kept inside it.
        shade (handOver, Palette::handOver.withAlpha (0.16f), {});
        if (handOver.getWidth() > 0.0f)
            text ("hand-over", juce::Rectangle<float> (70.0f, 16.0f)
                                   .withCentre ({ handOver.getCentreX(), positionPanel.getY() + 11.0f })
                                   .constrainedWithin (positionPanel.reduced (2.0f, 0.0f)),
                  12.0f, Palette::handOver, juce::Justification::centred);

        // What the capture spans, above the panels.
        const float bracketY = positionPanel.getY() - 8.0f;
        const float captureLeft = time (cycle.captureStart()), captureRight = time (end);
        g.setColour (Palette::ink.withAlpha (0.55f));
        g.drawLine (captureLeft, bracketY, captureRight, bracketY, 1.0f);
        g.drawLine (captureLeft, bracketY - 4.0f, captureLeft, bracketY + 4.0f, 1.0f);
        g.drawLine (captureRight, bracketY - 4.0f, captureRight, bracketY + 4.0f, 1.0f);
        const auto captureText = "capture and replay: " + juce::String (Parameters::noteDivisions[(size_t) settings.speedIndex].name)
                                 + " = " + number (milliseconds (cycle.captureLength), 1) + " ms";
        // A background-coloured box behind the text breaks the bracket line around it.
        const float captureTextWidth = textWidth (captureText, 12.0f) + 10.0f;
        const auto captureTextArea = juce::Rectangle<float> (captureTextWidth, 16.0f)
                                         .withCentre ({ (captureLeft + captureRight) * 0.5f, bracketY });
        g.setColour (Palette::background);
        g.fillRect (captureTextArea);
        text (captureText, captureTextArea, 12.0f, Palette::ink, juce::Justification::centred);

        for (auto* panel : { &positionPanel, &speedPanel })
            hatchSliceDry (time, *panel);

        // A cut-off capture gets a solid line where the next cycle begins.
        if (cycle.isCutOff())
        {
            g.setColour (Palette::ink);
            const float x = time (cycle.cycleLength);
            g.drawLine (x, positionPanel.getY(), x, speedPanel.getBottom(), 1.5f);
        }
    }

    void hatchSliceDry (const Scale& time, juce::Rectangle<float> area, bool washOut = false)
    {
        const int end = juce::jmin (cycle.captureEnd(), cycle.cycleLength);
        int runStart = -1;

        // The loop runs one past the last written sample, where dry is forced false, so a dry run
        // still open at the end is closed and drawn.
        for (int t = cycle.captureStart(); t <= end; ++t)
        {
            const bool dry = t < end && ! cycle.inSliceWindow (t);

            if (dry && runStart < 0)
                runStart = t;

            if (! dry && runStart >= 0)
            {
                // Each run is clamped to the area, since the detail panels may show less than the
                // whole capture.
                const auto run = area.withLeft (juce::jmax (area.getX(), time (runStart)))
                                     .withRight (juce::jmin (area.getRight(), time (t)));
                hatch (run, washOut);

                // Only the speed panel, recognised by its top edge, gets the run's name, so the
                // strip and the position panel stay unlabelled.
                if (area.getY() == speedPanel.getY())
                    bandLabel ("dry: outside the slice", run);
                runStart = -1;
            }
        }
    }

    // Over the strip's coloured bands the hatching washes the colour out, so
    // the part the slice leaves dry reads as dry.
    void hatch (juce::Rectangle<float> area, bool washOut)
    {
        if (area.getWidth() <= 0.0f)
            return;

        // The saved state restores the clip and colour once the hatching is done.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area.toNearestInt());
        g.setColour (washOut ? Palette::tail.withAlpha (0.7f) : Palette::sliceDry.withAlpha (0.16f));
        g.fillRect (area);
        g.setColour (Palette::sliceDry.withAlpha (washOut ? 0.9f : 0.55f));

        // Lines rise at 45 degrees, one area-height wide, 9 px apart, starting one height left of
        // the area so the clip leaves no bare corner on the left.
        for (float x = area.getX() - area.getHeight(); x < area.getRight(); x += 9.0f)
            g.drawLine (x, area.getBottom(), x + area.getHeight(), area.getY(), 1.0f);
    }

    //==============================================================================
    // Where the output reads in the captured audio, against time.
    void paintPositions (const Scale& time)
    {
        // The value range is the detail window shifted by the offset wait, the same span as the
        // time scale, so the live input, which reads where it writes, runs as a diagonal from
        // corner to corner.
        const Scale position { (double) (detailFrom - cycle.offsetWait), (double) (detailTo - cycle.offsetWait),
                               positionPanel.getBottom(), positionPanel.getY() };

        // Grid steps are picked as a nice millisecond step for the window and turned back into
        // samples; labels round each value to whole samples before printing it in ms.
        paintValueGrid (positionPanel, position, [&] (double v) { return number (milliseconds ((int) std::round (v)), 1) + " ms"; },
                        niceStep (milliseconds (detailTo - detailFrom), 6) / 1000.0 * settings.sampleRate);
        verticalLabel ("read position in the capture", positionPanel);

        const int end = juce::jmin (cycle.captureEnd(), cycle.cycleLength);

        // The live input is drawn across the whole window and heard only where the cycle reports
        // dry; the voices are drawn only over the capture, each heard alone or during the
        // hand-over.
        plotCurve (time, position, detailFrom, detailTo, Palette::live,
                   [&] (int t) { return cycle.livePosition (t); }, [&] (Heard h) { return h == Heard::dry; });
        plotCurve (time, position, cycle.captureStart(), end, Palette::voiceA,
                   [&] (int t) { return cycle.positionA (t); }, [] (Heard h) { return h == Heard::voiceA || h == Heard::handOver; });
        plotCurve (time, position, cycle.captureStart(), end, Palette::voiceB,
                   [&] (int t) { return cycle.positionB (t); }, [] (Heard h) { return h == Heard::voiceB || h == Heard::handOver; });

        // Names beside the curves, where each one is heard.
        const int quarter = (int) (cycle.gesture.h * 0.5);
        // Labels sit where each curve is heard: voice A early in the capture, voice B at four
        // fifths of it if that is before the gesture's end, and the live input midway through the
        // visible tail, if any.
        label ("voice A", time (cycle.captureStart() + quarter), position (cycle.positionA (cycle.captureStart() + quarter)),
               Palette::voiceA, -1);
        const int late = cycle.captureStart() + (int) (cycle.captureLength * 0.8);
        if (late < end)
            label ("voice B", time (late), position (cycle.positionB (late)), Palette::voiceB, -1);
        const int liveAt = detailTo - (detailTo - end) / 2;
        if (liveAt > end)
            label ("live input", time (liveAt), position (cycle.livePosition (liveAt)), Palette::live, 1);

        g.setColour (Palette::ink.withAlpha (0.5f));
        g.drawRect (positionPanel, 1.0f);
    }

    // Playback speed against time.
    void paintSpeeds (const Scale& time)
    {
        const int end = juce::jmin (cycle.captureEnd(), cycle.cycleLength);
        // fastest starts at 1 so the axis always reaches the live speed; the voices are sampled
        // about 500 times across the capture.
        double fastest = 1.0;
        for (int t = cycle.captureStart(); t < end; t += juce::jmax (1, cycle.captureLength / 500))
            fastest = juce::jmax (fastest, cycle.speedA (t), cycle.speedB (t));

        // Adds a tenth, rounds up to a quarter, then adds a quarter of headroom: a fastest of 1
        // gives ceil(4.4) / 4 + 0.25 = 1.5, and 2 gives 2.5, which switches the grid to half
        // steps.
        const double top = std::ceil (fastest * 1.1 * 4.0) / 4.0 + 0.25;
        const Scale speed { 0.0, top, speedPanel.getBottom(), speedPanel.getY() };

        paintValueGrid (speedPanel, speed, [] (double v) { return number (v, 2) + "x"; }, top > 2.0 ? 0.5 : 0.25);
        verticalLabel ("playback speed", speedPanel);

        g.setColour (Palette::muted.withAlpha (0.6f));
        g.drawLine (speedPanel.getX(), speed (1.0), speedPanel.getRight(), speed (1.0), 1.0f);

        plotCurve (time, speed, detailFrom, detailTo, Palette::live, [] (int) { return 1.0; },
                   [&] (Heard h) { return h == Heard::dry; });
        plotCurve (time, speed, cycle.captureStart(), end, Palette::voiceA, [&] (int t) { return cycle.speedA (t); },
                   [] (Heard h) { return h == Heard::voiceA || h == Heard::handOver; });
        plotCurve (time, speed, cycle.captureStart(), end, Palette::voiceB, [&] (int t) { return cycle.speedB (t); },
                   [] (Heard h) { return h == Heard::voiceB || h == Heard::handOver; });

        g.setColour (Palette::ink.withAlpha (0.5f));
        g.drawRect (speedPanel, 1.0f);
    }

    // A curve over [from, to), solid and thick where heard, thin and dashed where not.
    void plotCurve (const Scale& time, const Scale& value, int from, int to, juce::Colour colour,
                    const std::function<double (int)>& valueAt, const std::function<bool (Heard)>& isHeard)
    {
        if (to <= from)
            return;

        // JUCE's dashing runs on across sub-paths, so each unheard stretch is dashed on its own.
        juce::Path heard;
        std::vector<juce::Path> unheard;
        bool previousHeard = false;
        juce::Point<float> previous;
        bool started = false;

        // Walks in half-pixel steps from the first sample's pixel to the last, the extra quarter
        // pixel letting rounding still reach the last one.
        const float firstPixel = time (from), lastPixel = time (to - 1);

        for (float x = firstPixel; x <= lastPixel + 0.25f; x += 0.5f)
        {
            // Each pixel position is mapped back to the nearest sample in [from, to), so
            // zoomed-out curves are sampled, not averaged.
            const int t = juce::jlimit (from, to - 1, (int) std::round (time.inverse (juce::jmin (x, lastPixel))));
            const juce::Point<float> point { time (t), value (valueAt (t)) };
            const bool nowHeard = isHeard (cycle.heardAt (t));

            // At the start and at each change between heard and unheard, a new piece begins at the
            // previous point, so the pieces join without a gap.
            if (! started || nowHeard != previousHeard)
            {
                if (nowHeard)
                    heard.startNewSubPath (started ? previous : point);
                else
                {
                    unheard.emplace_back();
                    unheard.back().startNewSubPath (started ? previous : point);
                }
            }

            (nowHeard ? heard : unheard.back()).lineTo (point);
            previous = point;
            previousHeard = nowHeard;
            started = true;
        }

        juce::Graphics::ScopedSaveState saved (g);
        // Points outside a value range are clipped at the panels, with two pixels' slack above and
        // below for the thick stroke.
        g.reduceClipRegion (positionPanel.getUnion (speedPanel).expanded (0.0f, 2.0f).toNearestInt());
        g.setColour (colour.withAlpha (0.55f));

        const float dashes[] = { 4.0f, 4.0f };
        for (const auto& piece : unheard)
        {
            juce::Path dashed;
            juce::PathStrokeType (1.3f).createDashedStroke (dashed, piece, dashes, 2);
            g.fillPath (dashed);
        }

        // Heard stretches are stroked last, over the dashes.
        g.setColour (colour);
        g.strokePath (heard, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void paintValueGrid (juce::Rectangle<float> panel, const Scale& scale, const std::function<juce::String (double)>& format,
                         double step)
    {
        const double low = juce::jmin (scale.from, scale.to), high = juce::jmax (scale.from, scale.to);

        // Starts at the first multiple of step at or above low; the tolerance keeps the last line
        // when repeated adding lands just past high.
        for (double v = std::ceil (low / step) * step; v <= high + step * 1.0e-6; v += step)
        {
            const float y = scale (v);
            g.setColour (Palette::grid);
            g.drawLine (panel.getX(), y, panel.getRight(), y, 1.0f);
            // A value within a millionth of a step of zero is printed as 0, so accumulated error
            // never shows as a tiny or negative number.
            text (format (std::abs (v) < step * 1.0e-6 ? 0.0 : v), { panel.getX() - 62.0f, y - 8.0f, 56.0f, 16.0f }, 12.0f,
                  Palette::muted, juce::Justification::centredRight);
        }
    }

    // Milliseconds below the axis, note values from the cycle's start above (or below, for the detail).
    void paintTimeAxis (const Scale& time, float y, bool notesAbove)
    {
        const double spanMs = milliseconds ((int) (time.to - time.from));
        // About one tick per 80 px: the 1060 px plot allows 13.
        const double msStep = niceStep (spanMs, (int) ((plotRight - plotLeft) / 80.0f));
        const double firstMs = std::ceil (milliseconds ((int) time.from) / msStep) * msStep;

        for (double ms = firstMs; ms <= milliseconds ((int) time.to) + 1.0e-6; ms += msStep)
        {
            const float x = time (ms / 1000.0 * settings.sampleRate);
            g.setColour (Palette::ink.withAlpha (0.5f));
            g.drawLine (x, y - 4.0f, x, y, 1.0f);
            // Only the first label carries the unit.
            text (number (ms, 2) + (ms == firstMs ? " ms" : ""), { x - 40.0f, y, 80.0f, 16.0f }, 12.0f, Palette::ink,
                  juce::Justification::centred);
        }

        // Note values: the finest straight note that leaves room for its labels.
        const double samplesPerQuarter = 60.0 / settings.bpm * settings.sampleRate;
        // pixelsPerQuarter relates note values to this scale's pixels; the note step starts at a
        // sixteenth of a quarter and doubles until it is 84 px wide or 64 quarters long. At 120
        // BPM and 48 kHz a quarter is 24000 samples; a 96000-sample cycle on 1060 px gives 265 px
        // per quarter, so the step stops at half a quarter and ticks read 1/8, 1/4, 3/8 and so on.
        const float pixelsPerQuarter = (float) (samplesPerQuarter / (time.to - time.from)) * (plotRight - plotLeft);
        double step = 1.0 / 16.0;
        while (step * pixelsPerQuarter < 84.0f && step < 64.0)
            step *= 2.0;

        // Above the strip the note labels sit 20 px over its top edge; in the detail they go under
        // the millisecond labels.
        const float noteY = notesAbove ? y - (strip.getHeight() + 24.0f) : y + 18.0f;
        // The small subtraction keeps a tick that falls exactly on a multiple of step from being
        // pushed to the next one by rounding.
        const double firstQuarter = std::ceil (time.from / samplesPerQuarter / step - 1.0e-9) * step;

        for (double q = firstQuarter; q * samplesPerQuarter <= time.to + 1.0e-6; q += step)
        {
            const float x = time (q * samplesPerQuarter);
            g.setColour (Palette::voiceB.withAlpha (0.6f));
            g.drawLine (x, notesAbove ? noteY + 16.0f : noteY, x, notesAbove ? noteY + 20.0f : noteY + 3.0f, 1.0f);
            text (noteText (q), { x - 45.0f, noteY + (notesAbove ? 0.0f : 2.0f), 90.0f, 16.0f }, 12.0f,
                  Palette::voiceB.darker (0.3f), juce::Justification::centred);
        }

        if (! notesAbove)
            text ("time from the start of the cycle, in milliseconds and in note values",
                  { plotLeft, y + 38.0f, plotRight - plotLeft, 16.0f }, 12.0f, Palette::muted, juce::Justification::centred);
    }

    void paintLegend()
    {
        float x = plotLeft;
        const float y = (float) imageHeight - 34.0f;

        const auto entry = [&] (juce::Colour colour, const juce::String& name, bool dashed, bool band)
        {
            g.setColour (colour);
            if (band)
                g.fillRect (x, y + 2.0f, 22.0f, 12.0f);
            else if (dashed)
                for (float d = 0.0f; d < 22.0f; d += 8.0f)
                    g.drawLine (x + d, y + 8.0f, x + d + 4.0f, y + 8.0f, 1.3f);
            else
                g.drawLine (x, y + 8.0f, x + 22.0f, y + 8.0f, 3.0f);

            text (name, { x + 28.0f, y, 400.0f, 16.0f }, 13.0f, Palette::ink);
            // Entries run left to right, each advanced by its own text width.
            x += 28.0f + textWidth (name, 13.0f) + 26.0f;
        };

        entry (Palette::voiceA, "voice A: brakes the live signal", false, false);
        entry (Palette::voiceB, "voice B: replays the capture from its start", false, false);
        entry (Palette::live, "live input (dry)", false, false);
        entry (Palette::muted, "not heard", true, false);
        entry (Palette::handOver.withAlpha (0.3f), "10 ms hand-over", false, true);
    }

    //==============================================================================
    // A phase's name at the foot of the speed panel, where no curve runs.
    void bandLabel (const juce::String& name, juce::Rectangle<float> area)
    {
        // A name is drawn only if it fits the band with 8 px to spare.
        if (name.isNotEmpty() && textWidth (name, 12.0f) + 8.0f < area.getWidth())
            text (name, area.withTop (speedPanel.getBottom() - 20.0f).withBottom (speedPanel.getBottom() - 4.0f), 12.0f,
                  Palette::muted, juce::Justification::centred);
    }

    void fillBand (juce::Rectangle<float> area, juce::Colour colour, const juce::String& name)
    {
        if (area.getWidth() <= 0.0f)
            return;

        g.setColour (colour);
        g.fillRect (area);

        // Darker bands get white text, lighter ones the ink colour.
        if (textWidth (name, 12.0f) + 8.0f < area.getWidth())
            text (name, area, 12.0f, colour.getPerceivedBrightness() < 0.55f ? juce::Colours::white : Palette::ink,
                  juce::Justification::centred);
    }

    // A curve's name beside the point (x, y), on the given side of it, but
    // always whole inside the panel: a point near the panel's edge puts the
    // name on its other side, and one in a corner slides it inwards.
    void label (const juce::String& name, float x, float y, juce::Colour colour, int side)
    {
        const float w = textWidth (name, 13.0f) + 6.0f;
        const auto room = positionPanel.reduced (2.0f);
        const float before = x - w - 4.0f, after = x + 6.0f;
        float left = side < 0 ? before : after;

        // Only one flip is tried; constrainedWithin then moves the box inside the panel whatever
        // side it ended on.
        if (left + w > room.getRight())
            left = before;
        else if (left < room.getX())
            left = after;

        const auto area = juce::Rectangle<float> { left, side < 0 ? y - 20.0f : y + 2.0f, w, 16.0f }.constrainedWithin (room);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillRect (area);
        text (name, area, 13.0f, colour.darker (0.2f), juce::Justification::centred);
    }

    void verticalLabel (const juce::String& name, juce::Rectangle<float> panel)
    {
        juce::Graphics::ScopedSaveState saved (g);
        const auto centre = juce::Point<float> (panel.getX() - 78.0f, panel.getCentreY());
        // Rotating a quarter turn anticlockwise about a point 78 px left of the panel stands the
        // text upright along the panel's left edge.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
        text (name, juce::Rectangle<float> (panel.getHeight(), 16.0f).withCentre (centre), 12.0f, Palette::muted,
              juce::Justification::centred);
    }

    void text (const juce::String& content, juce::Rectangle<float> area, float size, juce::Colour colour,
               juce::Justification justification = juce::Justification::centredLeft)
    {
        g.setColour (colour);
        g.setFont (juce::Font (typeface).withHeight (size));
        g.drawText (content, area, justification, false);
    }

    float textWidth (const juce::String& content, float size) const
    {
        return juce::Font (typeface).withHeight (size).getStringWidthFloat (content);
    }

    // Takes whole samples: callers with fractional sample counts truncate or round first.
    double milliseconds (int samples) const { return samples / settings.sampleRate * 1000.0; }

    //==============================================================================
    juce::Graphics& g;
    const Settings settings;
    const GestureCycle cycle;
    const juce::Typeface::Ptr typeface;

    static constexpr float plotLeft = 110.0f, plotRight = 1170.0f;
    const juce::Rectangle<float> strip { plotLeft, 126.0f, plotRight - plotLeft, 34.0f };
    const juce::Rectangle<float> positionPanel { plotLeft, 246.0f, plotRight - plotLeft, 250.0f };
    const juce::Rectangle<float> speedPanel { plotLeft, 516.0f, plotRight - plotLeft, 160.0f };

    // Replaced in the constructor by the sample window the detail panels show.
    int detailFrom = 0, detailTo = 1;
};
} // namespace

juce::Image draw (const Settings& settings)
{
    // The image starts cleared; the Painter and its Graphics live only for this call.
    juce::Image image (juce::Image::RGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    Painter (g, settings).paint();
    return image;
}

juce::MemoryBlock drawAsPng (const Settings& settings)
{
    juce::MemoryOutputStream out;
    // Encodes the drawn image as PNG in memory.
    juce::PNGImageFormat().writeImageToStream (draw (settings), out);
    return out.getMemoryBlock();
}
} // namespace GesturePlot
