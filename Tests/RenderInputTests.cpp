// spindrel-render's honesty about its input: a file cut short renders what it
// holds and says so, a file without audio is refused, and tempo steps or
// automation that no block reaches are named rather than dropped in silence.

#include "RenderToolFixture.h"

namespace
{
// Cuts a file to its first numBytes, the way a failed copy or a crashed recorder leaves it.
void truncateTo (const juce::File& f, juce::int64 numBytes)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (f.loadFileAsData (bytes));
    ASSERT_LT ((juce::int64) bytes.getSize(), (juce::int64) 1 << 30);
    bytes.setSize ((size_t) juce::jmin ((juce::int64) bytes.getSize(), numBytes));
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Where the sample data starts: the file written with no samples is exactly its header.
juce::int64 headerSize (juce::AudioFormat& format, int channels, int bits)
{
    const auto probe = juce::File::createTempFile ("header");
    writeAudioFile (format, probe, juce::AudioBuffer<float> (channels, 0), 48000.0, bits);
    const auto size = probe.getSize();
    probe.deleteFile();
    return size;
}
} // namespace

class RenderInput : public RenderToolFixture {};

// Property: a WAV or AIFF file whose header claims 4 s but that holds only a
// few thousand bytes of samples renders exactly the frames it holds (the
// same samples as the host layer gives for them), and one line on standard
// error names both lengths.
TEST_F (RenderInput, FileShorterThanItsHeaderRendersWhatItHolds)
{
    struct Case { const char* name; std::function<juce::AudioFormat*()> makeFormat; int channels; int bits; int bytesKept; };
    const Case cases[] = {
        { "short.wav", [] { return new juce::WavAudioFormat(); }, 1, 16, 3000 },
        { "short.aiff", [] { return new juce::AiffAudioFormat(); }, 2, 24, 3000 },
        { "odd.wav", [] { return new juce::WavAudioFormat(); }, 2, 32, 4001 }, // ends inside a frame
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::unique_ptr<juce::AudioFormat> format (c.makeFormat());
        const auto whole = makeTestSignal (c.channels, 4 * 48000, 48000.0);
        writeAudioFile (*format, file (c.name), whole, 48000.0, c.bits);
        const auto header = headerSize (*format, c.channels, c.bits);
        truncateTo (file (c.name), header + c.bytesKept);

        const int frameBytes = c.channels * c.bits / 8;
        const int held = c.bytesKept / frameBytes;

        const auto run = runTool ({ c.name, "-o", "out.wav", "--bits", "32f" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        const auto warning = run.standardError.trim();
        EXPECT_EQ (warning.indexOfChar ('\n'), -1) << warning;
        for (const auto& expected : { juce::String ("192000 samples"), juce::String (held) + " samples", juce::String ("4.00 s") })
            EXPECT_TRUE (warning.contains (expected)) << "no \"" << expected << "\" in: " << warning;

        ReadAudio output;
        ASSERT_TRUE (readWav (file ("out.wav"), output));
        ASSERT_EQ (output.audio.getNumSamples(), held) << "not the frames the file holds";

        // What JUCE reads for those frames, through the host layer.
        ReadAudio decoded;
        juce::String formatName;
        ASSERT_TRUE (readAudio (file (c.name), decoded, formatName));
        juce::AudioBuffer<float> heldAudio (c.channels, held);
        for (int ch = 0; ch < c.channels; ++ch)
            heldAudio.copyFrom (ch, 0, decoded.audio, ch, 0, held);
        EXPECT_EQ (firstDifference (output.audio, InProcessRender().render (heldAudio, 48000.0)), -1);
    }
}

// Property: an input that holds no audio at all (a valid header with no
// samples, or a header that claims samples the file lacks) is refused with
// one line and leaves no output.
TEST_F (RenderInput, NoAudioIsAnError)
{
    juce::WavAudioFormat wav;
    writeAudioFile (wav, file ("empty.wav"), juce::AudioBuffer<float> (2, 0), 48000.0, 24);
    writeAudioFile (wav, file ("gone.wav"), makeTestSignal (2, 48000, 48000.0), 48000.0, 24);
    truncateTo (file ("gone.wav"), headerSize (wav, 2, 24));

    struct Case { const char* name; const char* messageContains; };
    const Case cases[] = { { "empty.wav", "holds no audio" }, { "gone.wav", "header claims 1.00 s" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = filesInFolder();
        const auto run = runTool ({ c.name, "-o", "out.wav" });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.standardError.contains (c.messageContains)) << run.standardError;
        EXPECT_TRUE (run.standardOutput.isEmpty()) << "reported a render: " << run.standardOutput;
        EXPECT_EQ (filesInFolder(), before);
    }
}

// Property: a tempo step or an automation change that no block reaches (past
// the end, or after the last block's start) renders nothing different,
// is named in a warning with the input's length, and is left out of the
// summary's tempo; steps that are reached stay in it.
TEST_F (RenderInput, TimesNoBlockReachesAreNamed)
{
    writeFloatWav (file ("in.wav"), makeTestSignal (1, 4 * 48000, 48000.0), 48000.0);
    ASSERT_EQ (runTool ({ "in.wav", "-o", "plain.wav", "--bits", "32f" }).exitCode, 0);

    struct Case { juce::StringArray arguments; const char* warningContains; const char* summaryContains; };
    const Case cases[] = {
        { { "--tempo", "100:90" }, "step to 90 BPM at 100 s is never heard", "120 BPM, rendered" },
        // The last 512-sample block starts at 3.989 s; 3.995 s lies inside it.
        { { "--tempo", "2:100,3.995:90" }, "at 3.995 s is never heard", "120 BPM, 100 from 2 s, rendered" },
        { { "--at", "9", "on=0" }, "--at 9 on=0 is never applied", "120 BPM, rendered" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        auto arguments = c.arguments;
        arguments.addArray ({ "in.wav", "-o", "out.wav", "--bits", "32f" });

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_TRUE (run.standardError.contains (c.warningContains)) << run.standardError;
        EXPECT_TRUE (run.standardError.contains ("the input lasts 4.00 s")) << run.standardError;
        EXPECT_TRUE (run.standardOutput.contains (c.summaryContains)) << run.standardOutput;

        if (c.arguments[0] != "--tempo" || c.arguments[1] == "100:90")
        {
            ReadAudio out, plain;
            ASSERT_TRUE (readWav (file ("out.wav"), out) && readWav (file ("plain.wav"), plain));
            EXPECT_EQ (firstDifference (out.audio, plain.audio), -1) << "an unreached change changed the render";
        }
    }

    const auto quiet = runTool ({ "in.wav", "-o", "out.wav", "--tempo", "100:90", "-q" });
    EXPECT_TRUE (quiet.standardError.isEmpty()) << "--quiet still warns: " << quiet.standardError;
}
