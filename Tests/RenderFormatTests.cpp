// spindrel-render's output formats: chosen by the output's name, written by
// JUCE's writers (and our own WAV writer for outputs that cannot seek and for
// float WAV), each holding the same render at its bit depth.

#include "RenderToolFixture.h"

#include "StreamWavWriter.h"

#include <vector>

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

namespace
{
// A WAV file's chunks in order: tag, size, where its body starts.
struct Chunk
{
    juce::String tag;
    juce::int64 size = 0, body = 0;
};

std::vector<Chunk> chunksOf (const juce::MemoryBlock& bytes, juce::String& riffTag, juce::int64& riffSize)
{
    juce::MemoryInputStream in (bytes, false);
    const auto tag = [&] { char t[4] {}; in.read (t, 4); return juce::String (t, 4); };

    riffTag = tag();
    riffSize = (juce::uint32) in.readInt();
    std::vector<Chunk> chunks;

    if (tag() != "WAVE")
        return chunks;

    while (in.getNumBytesRemaining() >= 8)
    {
        Chunk c;
        c.tag = tag();
        c.size = (juce::uint32) in.readInt();
        c.body = in.getPosition();
        chunks.push_back (c);
        in.setPosition (c.body + c.size + (c.size & 1));
    }

    return chunks;
}

// What sox makes of a file: its warnings (the whole of standard error) and its length in frames.
struct SoxReading
{
    bool ran = false;
    juce::String messages;
    juce::int64 frames = -1;
};

SoxReading readWithSox (const juce::File& f)
{
    SoxReading reading;
    juce::ChildProcess soxi;
    if (! soxi.start (juce::StringArray { "soxi", "-s", f.getFullPathName() }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return reading;

    const auto output = soxi.readAllProcessOutput();
    reading.ran = soxi.waitForProcessToFinish (30000) && soxi.getExitCode() == 0;
    // The count is the one line of digits; anything else is sox speaking up.
    for (const auto& line : juce::StringArray::fromLines (output.trim()))
    {
        if (line.isNotEmpty() && line.containsOnly ("0123456789"))
            reading.frames = line.getLargeIntValue();
        else if (line.isNotEmpty())
            reading.messages << line << "\n";
    }
    return reading;
}
} // namespace

// Property: a 32-bit float WAV, written to a file or through a pipe, mono or
// stereo, carries what a format other than PCM must: an 18-byte fmt chunk
// (format 3, cbSize 0) and a fact chunk holding the length in frames, with
// the RIFF size the file's own less 8 and the data the last chunk. sox reads
// it with no warning and the right length; so it does the 16 and 24-bit
// files, whose fmt chunk stays PCM's 16 bytes. Past 4 GB (RF64) the fact
// chunk says all ones and the ds64 chunk holds the count.
TEST_F (RenderFormat, FloatWavCarriesItsFormatsExtensionAndLength)
{
    const double rate = 44100.0;
    const int frames = 12345;
    writeFloatWav (file ("mono.wav"), makeTestSignal (1, frames, rate), rate);
    writeFloatWav (file ("stereo.wav"), makeTestSignal (2, frames, rate), rate);

    struct Case { const char* input; const char* output; const char* bits; int channels; bool piped; };
    const Case cases[] = {
        { "mono.wav", "mono-float.wav", "32f", 1, false },
        { "stereo.wav", "stereo-float.wav", "32f", 2, false },
        { "stereo.wav", "stereo-piped.wav", "32f", 2, true },
        { "mono.wav", "mono-piped.wav", "32f", 1, true },
        { "stereo.wav", "stereo-16.wav", "16", 2, false },
        { "stereo.wav", "stereo-24.wav", "24", 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto written = c.piped ? captureFolder.getChildFile (c.output) : file (c.output);
        const auto run = c.piped ? runTool ({ c.input, "-o", "-", "--bits", c.bits }, written)
                                 : runTool ({ c.input, "-o", c.output, "--bits", c.bits });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (written.loadFileAsData (bytes));
        juce::String riffTag;
        juce::int64 riffSize = 0;
        const auto chunks = chunksOf (bytes, riffTag, riffSize);
        EXPECT_EQ (riffTag, "RIFF");
        EXPECT_EQ (riffSize, (juce::int64) bytes.getSize() - 8) << "RIFF size";

        const auto find = [&] (const char* tag) -> const Chunk*
        {
            for (const auto& chunk : chunks)
                if (chunk.tag == tag)
                    return &chunk;
            return nullptr;
        };

        const auto* fmt = find ("fmt ");
        const auto* fact = find ("fact");
        ASSERT_NE (fmt, nullptr) << "no fmt chunk";
        ASSERT_FALSE (chunks.empty());
        ASSERT_EQ (chunks.back().tag, "data") << "the data is not the last chunk";
        const int bits = juce::String (c.bits) == "32f" ? 32 : juce::String (c.bits).getIntValue();
        EXPECT_EQ (chunks.back().size, (juce::int64) frames * c.channels * bits / 8) << "data size";

        juce::MemoryInputStream in (bytes, false);
        in.setPosition (fmt->body);
        const int formatTag = (juce::uint16) in.readShort();

        if (bits == 32)
        {
            EXPECT_EQ (fmt->size, 18) << "fmt chunk size";
            EXPECT_EQ (formatTag, 3) << "not IEEE float";
            in.setPosition (fmt->body + 16);
            EXPECT_EQ (in.readShort(), 0) << "cbSize";
            ASSERT_NE (fact, nullptr) << "no fact chunk";
            EXPECT_EQ (fact->size, 4);
            in.setPosition (fact->body);
            EXPECT_EQ (in.readInt(), frames) << "fact: frame count";
        }
        else
        {
            EXPECT_EQ (fmt->size, 16) << "fmt chunk size";
            EXPECT_EQ (formatTag, 1) << "not PCM";
        }

        const auto sox = readWithSox (written);
        ASSERT_TRUE (sox.ran) << "soxi (Debian package sox, in scripts/setup.sh) did not run";
        EXPECT_TRUE (sox.messages.isEmpty()) << "sox complains: " << sox.messages;
        EXPECT_EQ (sox.frames, frames) << "sox reads another length";

        ReadAudio back;
        ASSERT_TRUE (readWav (written, back)) << "JUCE cannot read it";
        EXPECT_EQ (back.audio.getNumSamples(), frames);
        EXPECT_EQ (back.usesFloatingPointData, bits == 32);
    }

    const juce::int64 longFrames = 600000000; // 4.8 GB of float stereo
    const auto header = StreamWavWriter::header (48000.0, 2, 32, longFrames);
    juce::String riffTag;
    juce::int64 riffSize = 0;
    const auto chunks = chunksOf (header, riffTag, riffSize);
    EXPECT_EQ (riffTag, "RF64");
    ASSERT_EQ (chunks.size(), 4u);
    EXPECT_EQ (chunks[0].tag + chunks[1].tag + chunks[2].tag + chunks[3].tag, "ds64fmt factdata");
    juce::MemoryInputStream in (header, false);
    in.setPosition (chunks[0].body + 16);
    EXPECT_EQ (in.readInt64(), longFrames) << "ds64: frame count";
    in.setPosition (chunks[2].body);
    EXPECT_EQ (in.readInt(), -1) << "an RF64 fact chunk holds all ones";
}

// Property: a writer told its output can be sought back into (a file) and
// given fewer frames than it announced ends with a header for what it wrote:
// data size, fact count and RIFF size, so JUCE reads exactly those frames.
// Told it cannot (a pipe), it leaves the header it sent first alone.
TEST_F (RenderFormat, ShortWriteIsPatchedWhereTheOutputCanGoBack)
{
    const int announced = 1000, written = 601;
    const auto audio = makeTestSignal (1, announced, 32000.0);

    for (const int bits : { 24, 32 })
        for (const bool canGoBack : { true, false })
        {
            SCOPED_TRACE (juce::String (bits) + " bits, " + (canGoBack ? "can go back" : "cannot go back"));
            juce::MemoryBlock bytes;
            {
                StreamWavWriter writer (new juce::MemoryOutputStream (bytes, false), 32000.0, 1, bits, announced, canGoBack);
                ASSERT_TRUE (writer.writeFromAudioSampleBuffer (audio, 0, written));
            }

            juce::String riffTag;
            juce::int64 riffSize = 0;
            const auto chunks = chunksOf (bytes, riffTag, riffSize);
            ASSERT_FALSE (chunks.empty());
            const int expectedFrames = canGoBack ? written : announced;
            EXPECT_EQ (chunks.back().size, (juce::int64) expectedFrames * bits / 8) << "data size";

            if (canGoBack)
            {
                EXPECT_EQ (riffSize, (juce::int64) bytes.getSize() - 8) << "RIFF size";
                EXPECT_EQ (bytes.getSize() % 2, 0u) << "not padded to an even size";

                const auto path = captureFolder.getChildFile ("short.wav");
                ASSERT_TRUE (path.replaceWithData (bytes.getData(), bytes.getSize()));
                ReadAudio back;
                ASSERT_TRUE (readWav (path, back));
                EXPECT_EQ (back.audio.getNumSamples(), written);
            }

            for (const auto& chunk : chunks)
                if (chunk.tag == "fact")
                {
                    juce::MemoryInputStream in (bytes, false);
                    in.setPosition (chunk.body);
                    EXPECT_EQ (in.readInt(), expectedFrames) << "fact: frame count";
                }
        }
}
