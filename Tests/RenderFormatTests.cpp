// spindrel-render's output formats: chosen by the output's name, written by
// JUCE's writers (and our own WAV writer for outputs that cannot seek), each
// holding the same render at its bit depth.

#include "RenderToolFixture.h"

#include "StreamWavWriter.h"

class RenderFormat : public RenderToolFixture {};

// Property: each extension (any letter case) gives its format at the bit
// depth asked for, the same channels, rate and length, and the same samples
// as the lossless 32-bit float render to within the depth's rounding (one
// step of 2^-(bits-1)). FLAC and AIFF decode to exactly the WAV file of
// the same depth.
TEST_F (RenderFormat, EachExtensionWritesItsFormatAtTheAskedDepth)
{
    const double rate = 44100.0;
    writeFloatWav (file ("in.wav"), makeTestSignal (2, 30000, rate), rate);
    ASSERT_EQ (runTool ({ "in.wav", "-o", "float.wav", "--bits", "32f" }).exitCode, 0);
    ReadAudio exact;
    ASSERT_TRUE (readWav (file ("float.wav"), exact));

    struct Case { const char* name; const char* bits; const char* formatName; int depth; const char* sameAsWav; };
    const Case cases[] = {
        { "a.wav", "16", "WAV file", 16, nullptr },
        { "b.WAV", "24", "WAV file", 24, nullptr },
        { "c.aif", "16", "AIFF file", 16, "a.wav" },
        { "d.AIFF", "24", "AIFF file", 24, "b.WAV" },
        { "e.flac", "16", "FLAC file", 16, "a.wav" },
        { "f.Flac", "24", "FLAC file", 24, "b.WAV" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runTool ({ "in.wav", "-o", c.name, "--bits", c.bits });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_TRUE (run.standardOutput.contains (juce::String (c.formatName).upToFirstOccurrenceOf (" ", false, false)))
            << "the summary does not name the format: " << run.standardOutput;

        ReadAudio written;
        juce::String formatName;
        ASSERT_TRUE (readAudio (file (c.name), written, formatName)) << "unreadable";
        EXPECT_EQ (formatName, c.formatName);
        EXPECT_EQ (written.bitsPerSample, c.depth);
        EXPECT_EQ (written.sampleRate, rate);
        ASSERT_EQ (written.audio.getNumChannels(), 2);
        ASSERT_EQ (written.audio.getNumSamples(), exact.audio.getNumSamples());

        const float step = 1.0f / (float) (1 << (c.depth - 1));
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < written.audio.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (written.audio.getSample (ch, i) - exact.audio.getSample (ch, i)));
        EXPECT_LE (worst, step * 1.001f) << "further from the float render than one step";

        if (c.sameAsWav != nullptr)
        {
            ReadAudio wav;
            ASSERT_TRUE (readAudio (file (c.sameAsWav), wav, formatName));
            EXPECT_EQ (firstDifference (written.audio, wav.audio), -1) << "differs from " << c.sameAsWav;
        }
    }
}

// Property: the header written ahead of the data for outputs that cannot
// seek is one JUCE reads back: the right format, rate, depth and length, for
// mono and stereo, for integer and float samples, and for an odd number of
// data bytes (24-bit mono, odd length, padded); the samples read back are
// the ones written. Past 4 GB of data the header is RF64 with the true
// sizes in its ds64 chunk.
TEST_F (RenderFormat, StreamHeaderGivesTheLengthUpFront)
{
    struct Case { int channels; int bits; int frames; };
    const Case cases[] = { { 1, 24, 999 }, { 2, 16, 1000 }, { 2, 32, 777 }, { 1, 16, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " ch, " + juce::String (c.bits) + " bits, " + juce::String (c.frames));
        const auto audio = makeTestSignal (c.channels, c.frames, 32000.0);

        juce::MemoryBlock bytes;
        {
            // The writer owns the stream; the stream fills the block, pad byte included, as it goes.
            StreamWavWriter writer (new juce::MemoryOutputStream (bytes, false), 32000.0, c.channels, c.bits, c.frames);
            ASSERT_TRUE (writer.writeFromAudioSampleBuffer (audio, 0, c.frames / 2));
            ASSERT_TRUE (writer.writeFromAudioSampleBuffer (audio, c.frames / 2, c.frames - c.frames / 2));
            EXPECT_FALSE (writer.writeFromAudioSampleBuffer (audio, 0, 1)) << "accepted more frames than announced";
        }
        EXPECT_EQ (bytes.getSize() % 2, 0u) << "chunk not padded to an even size";

        const auto path = captureFolder.getChildFile ("stream.wav");
        ASSERT_TRUE (path.replaceWithData (bytes.getData(), bytes.getSize()));
        ReadAudio back;
        ASSERT_TRUE (readWav (path, back));
        EXPECT_EQ (back.sampleRate, 32000.0);
        EXPECT_EQ (back.bitsPerSample, c.bits);
        EXPECT_EQ (back.usesFloatingPointData, c.bits == 32);
        ASSERT_EQ (back.audio.getNumSamples(), c.frames);
        ASSERT_EQ (back.audio.getNumChannels(), c.channels);

        const float step = c.bits == 32 ? 0.0f : 1.0f / (float) (1 << (c.bits - 1));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_NEAR (back.audio.getSample (ch, i), audio.getSample (ch, i), step) << "channel " << ch << " sample " << i;
    }

    const juce::int64 frames = 800000000; // 4.8 GB of 24-bit stereo
    const auto header = StreamWavWriter::header (48000.0, 2, 24, frames);
    juce::MemoryInputStream in (header, false);
    const auto tag = [&] { char t[4]; in.read (t, 4); return juce::String (t, 4); };

    EXPECT_EQ (tag(), "RF64");
    EXPECT_EQ (in.readInt(), -1);
    EXPECT_EQ (tag(), "WAVE");
    EXPECT_EQ (tag(), "ds64");
    EXPECT_EQ (in.readInt(), 28);
    const auto riffSize = in.readInt64();
    EXPECT_EQ (in.readInt64(), frames * 6) << "data size";
    EXPECT_EQ (in.readInt64(), frames) << "sample count";
    EXPECT_EQ (riffSize, (juce::int64) header.getSize() - 8 + frames * 6) << "RIFF size";
}
