// spindrel-render --plot: a picture of one cycle, drawn from the engine's own
// geometry. The tests hold the picture's phases against what the engine
// actually plays, and check the picture file itself.

#include "RenderToolFixture.h"

#include "GestureCycle.h"

class RenderPlot : public RenderToolFixture {};

// Property: where the picture says the dry signal is heard (offset wait, the
// parts the slice leaves dry, the tail), the processor's wet path at mix 100
// gives exactly its dry path (mix 0), apart from the slice's 10 ms fades and
// the 10 ms after each switch from effect back to dry (where the engine may
// land the gesture softly); where it says a voice is heard, the
// two differ in at least 99 % of the samples (a fade's first sample is still
// the dry one). Checked over the first cycle of a render from the project
// start, past the processor's own 10 ms fade-in at its first samples, for
// settings that move every phase, including a capture longer than its cycle,
// at two rates and tempos.
TEST_F (RenderPlot, PhasesAreWhereTheEnginePlaysThem)
{
    using Heard = GestureCycle::Heard;
    struct Case
    {
        const char* name;
        double rate, bpm;
        std::vector<std::pair<juce::String, float>> plain;
    };

    const Case cases[] = {
        { "defaults", 48000.0, 120.0, {} },
        { "offset 50, slice +50", 48000.0, 120.0, { { "offset", 50.0f }, { "slice", 50.0f } } },
        { "slice -50, shape 100, depth 0", 48000.0, 120.0, { { "slice", -50.0f }, { "shape", 100.0f }, { "depth", 0.0f } } },
        { "capture longer than the cycle", 48000.0, 120.0, { { "speed", 13.0f }, { "refresh", 12.0f } } },
        { "1/8 D every bar at 97 BPM, 44.1 kHz, offset 10, slice -100", 44100.0, 97.0,
          { { "speed", 11.0f }, { "refresh", 18.0f }, { "offset", 10.0f }, { "slice", -100.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GestureCycle::Settings settings;
        settings.sampleRate = c.rate;
        settings.bpm = c.bpm;
        for (const auto& [id, value] : c.plain)
        {
            if (id == "speed") settings.speedIndex = (int) value;
            if (id == "refresh") settings.refreshIndex = (int) value;
            if (id == "depth") settings.depth = value;
            if (id == "shape") settings.shape = value;
            if (id == "offset") settings.offset = value;
            if (id == "slice") settings.slice = value;
        }

        const GestureCycle cycle (settings);
        ASSERT_TRUE (cycle.hasGesture());
        const int length = cycle.cycleLength;
        const auto input = makeTestSignal (1, length + 100, c.rate);

        InProcessRender wet, dry;
        wet.plainValues = c.plain;
        dry.plainValues = c.plain;
        dry.plainValues.push_back ({ "mix", 0.0f });
        wet.bpmForBlock = dry.bpmForBlock = [bpm = c.bpm] (juce::int64) { return bpm; };
        const auto wetOut = wet.render (input, c.rate);
        const auto dryOut = dry.render (input, c.rate);

        int effectSamples = 0, effectDiffering = 0, sinceEffect = cycle.fadeLength;
        for (int t = 0; t < length; ++t)
        {
            const bool differs = wetOut.getSample (0, t) != dryOut.getSample (0, t);

            if (cycle.heardAt (t) == Heard::dry)
            {
                if (sinceEffect++ >= cycle.fadeLength && ! cycle.isSliceFading (t) && t >= cycle.fadeLength)
                {
                    ASSERT_FALSE (differs) << "the picture shows dry at " << t << " but the effect plays";
                }
            }
            else
            {
                sinceEffect = 0;
                ++effectSamples;
                effectDiffering += differs ? 1 : 0;
            }
        }

        ASSERT_GT (effectSamples, 0);
        EXPECT_GE (effectDiffering, effectSamples * 99 / 100) << "the picture shows the effect where the engine plays dry";
    }
}

// Property: --plot writes a 1200 x 800 PNG at the given name (and nothing
// else), renders no audio, takes the rate from an input file when given,
// and draws different settings differently.
TEST_F (RenderPlot, WritesAPictureAndNoAudio)
{
    writeFloatWav (file ("in.wav"), makeTestSignal (1, 4410, 44100.0), 44100.0);
    const auto before = filesInFolder();

    auto run = runTool ({ "--plot", "defaults.png" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains ("defaults.png") && run.standardOutput.contains ("48000 Hz")) << run.standardOutput;

    run = runTool ({ "in.wav", "--plot", "slice.png", "--set", "slice=-50", "--bpm", "97" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains ("97 BPM") && run.standardOutput.contains ("44100 Hz")) << run.standardOutput;

    auto expected = before;
    expected.addArray ({ "defaults.png", "slice.png" });
    expected.sort (false);
    EXPECT_EQ (filesInFolder(), expected) << "--plot wrote something else too";

    const auto defaults = juce::ImageFileFormat::loadFrom (file ("defaults.png"));
    const auto sliced = juce::ImageFileFormat::loadFrom (file ("slice.png"));
    ASSERT_TRUE (defaults.isValid() && sliced.isValid()) << "not readable pictures";
    EXPECT_EQ (defaults.getBounds(), juce::Rectangle<int> (0, 0, 1200, 800));

    int differing = 0;
    for (int y = 0; y < defaults.getHeight(); y += 2)
        for (int x = 0; x < defaults.getWidth(); x += 2)
            differing += defaults.getPixelAt (x, y) != sliced.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 1000) << "slice -50 draws (almost) the same picture as the defaults";
}

// Property: every curve's name is drawn whole inside the picture: the
// margin right of the panel that holds the names (from 2 pixels past its
// frame to the picture's edge, across the panel's height) stays the
// background colour, where a name set beside a point near the panel's end
// ("live input" at the dry tail) used to run on and be cut at the edge.
// Checked for settings that put the curves' ends in different places.
TEST_F (RenderPlot, NamesStayInsideThePicture)
{
    const juce::Colour background { 0xfffbfaf7 };
    const juce::Rectangle<int> rightMargin = juce::Rectangle<int>::leftTopRightBottom (1172, 246, 1200, 497);

    // The last three end their gesture at the cycle's end, where "live input" was cut.
    const juce::StringArray settings[] = {
        {},
        { "--set", "slice=-50", "--bpm", "97" },
        { "--set", "speed=1/8 D", "--set", "refresh=1 BAR" },
        { "--set", "speed=1/8", "--set", "refresh=1/4", "--set", "offset=50" },
        { "--set", "speed=1/16", "--set", "refresh=1/4", "--set", "offset=75" },
        { "--set", "speed=1/4", "--set", "refresh=1 BAR", "--set", "offset=75" },
    };

    for (const auto& extra : settings)
    {
        SCOPED_TRACE ("--plot " + extra.joinIntoString (" "));
        auto arguments = juce::StringArray { "--plot", "plot.png" };
        arguments.addArray (extra);
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto picture = juce::ImageFileFormat::loadFrom (file ("plot.png"));
        ASSERT_TRUE (picture.isValid());

        int inked = 0, firstX = -1, firstY = -1;
        for (int y = rightMargin.getY(); y < rightMargin.getBottom(); ++y)
            for (int x = rightMargin.getX(); x < rightMargin.getRight(); ++x)
                if (picture.getPixelAt (x, y) != background)
                {
                    if (inked++ == 0)
                    {
                        firstX = x;
                        firstY = y;
                    }
                }

        EXPECT_EQ (inked, 0) << "something is drawn past the panel's right edge, first at (" << firstX << ", " << firstY
                             << "): a name runs out of the picture";
    }
}
