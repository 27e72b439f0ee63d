// spindrel-render --start: the project position of the input's first sample,
// read as quarter notes or BAR:BEAT, handed to the play head before the first
// block and moved on from there block by block at each block's tempo.

#include "RenderToolFixture.h"

#include "PlainProcessor.h"

#include "RenderJob.h"
#include "RenderOptions.h"

namespace
{
// Records the musical position the host reports at each block; it makes no sound.
class PlayHeadProbe : public host::PlainProcessor
{
public:
    using PlainProcessor::processBlock;

    explicit PlayHeadProbe (std::vector<double>& positionsSeen) : seen (positionsSeen) {}

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        const auto position = getPlayHead() != nullptr ? getPlayHead()->getPosition() : juce::nullopt;
        seen.push_back (position.hasValue() ? position->getPpqPosition().orFallback (-1.0e9) : -1.0e9);
    }

private:
    std::vector<double>& seen;
};
} // namespace

class RenderStart : public RenderToolFixture {};

// Property: quarter notes are taken as typed (below zero is a count-in),
// BAR:BEAT counts from 1:1 with four beats to the bar and fractional beats,
// no --start means 0; anything else is refused with a reason.
TEST_F (RenderStart, ReadsQuarterNotesAndBarsAndBeats)
{
    struct Case { juce::StringArray arguments; bool accepted; double quarterNotes; const char* messageContains; };
    const Case cases[] = {
        { {}, true, 0.0, "" },
        { { "--start", "0" }, true, 0.0, "" },
        { { "--start", "9" }, true, 9.0, "" },
        { { "--start", "-2.5" }, true, -2.5, "" },
        { { "--start=64" }, true, 64.0, "" },
        { { "--start", "1:1" }, true, 0.0, "" },
        { { "--start", "3:2" }, true, 9.0, "" },
        { { "--start", "2:1.5" }, true, 4.5, "" },
        { { "--start", " 17 : 4.75 " }, true, 67.75, "" },
        { { "--start", "0:1" }, false, 0.0, "bars count from 1" },
        { { "--start", "-1:1" }, false, 0.0, "not a position" },
        { { "--start", "1.5:1" }, false, 0.0, "not a position" },
        { { "--start", "2:0.5" }, false, 0.0, "the beat runs from 1" },
        { { "--start", "2:5" }, false, 0.0, "the beat runs from 1" },
        { { "--start", "3:" }, false, 0.0, "not a position" },
        { { "--start", ":2" }, false, 0.0, "not a position" },
        { { "--start", "3:2:1" }, false, 0.0, "not a position" },
        { { "--start", "bar 3" }, false, 0.0, "not a position" },
        { { "--start" }, false, 0.0, "needs a value" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        RenderOptions options;
        juce::String error;
        const bool accepted = RenderOptions::parse (c.arguments, folder, options, error);

        EXPECT_EQ (accepted, c.accepted) << error;
        if (c.accepted)
            EXPECT_EQ (options.startPosition, c.quarterNotes);
        else
            EXPECT_TRUE (error.contains (c.messageContains)) << error;
    }
}

// Property: the play head reports the start position at the first block,
// exactly, and then runs on by each block's length at that block's own tempo
// (to 1e-9 quarter notes), across a tempo step; without --start it starts
// at 0. The tool takes the option from its command line and names the start
// in its summary.
TEST_F (RenderStart, ReachesThePlayHead)
{
    const double rate = 48000.0;
    const int blockSize = 500;

    for (const double start : { 0.0, 9.0, -2.5 })
    {
        SCOPED_TRACE ("start " + juce::String (start));
        std::vector<double> seen;
        host::HostDriver driver ([&] { return std::make_unique<PlayHeadProbe> (seen); });
        driver.instantiate();

        RenderJob job;
        job.blockSize = blockSize;
        job.startPosition = start;
        juce::String error;
        ASSERT_TRUE (job.tempo.parseSteps ("0.5:90", error)) << error;

        BufferInput input (juce::AudioBuffer<float> (2, 48000), rate, "silence");
        ASSERT_TRUE (job.prepare (driver, 2, rate, error)) << error;
        ASSERT_TRUE (job.run (driver, input, [] (const juce::AudioBuffer<float>&, juce::String&) { return true; }, error))
            << error;

        ASSERT_EQ (seen.size(), 96u);
        EXPECT_EQ (seen.front(), start) << "the first block does not start at the given position";

        for (size_t k = 1; k < seen.size(); ++k)
        {
            const auto blockStart = (juce::int64) (k - 1) * blockSize;
            const double bpm = (double) blockStart >= 0.5 * rate ? 90.0 : 120.0;
            ASSERT_NEAR (seen[k], seen[k - 1] + blockSize / rate * bpm / 60.0, 1.0e-9) << "block " << k;
        }
    }

    writeFloatWav (file ("in.wav"), makeTestSignal (1, 4800, rate), rate);
    const auto run = runTool ({ "in.wav", "--start", "3:2" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains ("from 3:2 (9 quarter notes)")) << run.standardOutput;
}

// Property: a file cut from the middle of a song, rendered with --start at
// the cut's position, sounds exactly like the same stretch of the whole song's
// render (bit for bit, after the on switch's 10 ms fade-in at the first
// sample): its gestures stay on the song's beat. Rendered without --start,
// the cut's gestures move to the file's own start, so the same comparison
// fails by far. At 120 BPM and 48 kHz a quarter note is 24,000 samples; the
// cut at 1.3 s is 2.6 quarter notes in, part-way through a "1/2" cycle.
TEST_F (RenderStart, AFileCutFromASongKeepsItsGesturesOnTheSongsBeat)
{
    const double rate = 48000.0;
    const int cutAt = 62400, fadeIn = 480;
    const auto song = makeTestSignal (2, 6 * 48000, rate);
    juce::AudioBuffer<float> cut (2, song.getNumSamples() - cutAt);
    for (int ch = 0; ch < 2; ++ch)
        cut.copyFrom (ch, 0, song, ch, cutAt, cut.getNumSamples());

    writeFloatWav (file ("song.wav"), song, rate);
    writeFloatWav (file ("cut.wav"), cut, rate);

    for (const auto& arguments : { juce::StringArray { "song.wav", "-o", "song-out.wav" },
                                   juce::StringArray { "cut.wav", "-o", "cut-start.wav", "--start", "2.6" },
                                   juce::StringArray { "cut.wav", "-o", "cut-plain.wav" } })
    {
        auto withCommon = arguments;
        withCommon.addArray (juce::StringArray { "--bpm", "120", "--bits", "32f" });
        const auto run = runTool (withCommon);
        ASSERT_EQ (run.exitCode, 0) << arguments.joinIntoString (" ") << ": " << run.standardError;
    }

    ReadAudio whole, started, plain;
    ASSERT_TRUE (readWav (file ("song-out.wav"), whole));
    ASSERT_TRUE (readWav (file ("cut-start.wav"), started));
    ASSERT_TRUE (readWav (file ("cut-plain.wav"), plain));
    ASSERT_EQ (started.audio.getNumSamples(), cut.getNumSamples());
    ASSERT_EQ (plain.audio.getNumSamples(), cut.getNumSamples());

    auto largestDifferenceFromSong = [&] (const juce::AudioBuffer<float>& rendered, int& where)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = fadeIn; i < rendered.getNumSamples(); ++i)
            {
                const float d = std::abs (rendered.getSample (ch, i) - whole.audio.getSample (ch, cutAt + i));
                if (d > largest)
                {
                    largest = d;
                    where = i;
                }
            }
        return largest;
    };

    int where = -1;
    EXPECT_EQ (largestDifferenceFromSong (started.audio, where), 0.0f)
        << "with --start 2.6 the cut differs from the song's render, first largest at sample " << where
        << " of the cut: its gestures are not on the song's beat";
    EXPECT_GT (largestDifferenceFromSong (plain.audio, where), 0.1f)
        << "without --start the cut should play its gestures from its own first sample, off the song's beat";
}
