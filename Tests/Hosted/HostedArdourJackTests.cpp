// Ardour 7.3's VST3 host under JACK, replayed: the blocks and process
// contexts it hands a plug-in when it rolls, through the built VST3 (JUCE's
// VST3 hosting and the plug-in's VST3 wrapper) and through the processor
// driven directly, held against spindrel-render, bit for bit.
//
// What Ardour sends, from its source (libs/ardour/vst3_plugin.cc) and logged
// from Ardour 7.3 itself (luasession, JACK's dummy driver at 48 kHz with
// 1024-sample periods, so its ports have 1024 samples of capture latency and
// 2048 of playback; scripts/ardour-lv2-check.sh ... jack runs that session):
//
// - projectTimeSamples, the block's first sample, exactly; projectTimeMusic,
//   the same place in quarter notes but rounded to Ardour's tick, 1/1920 of a
//   quarter note (12.5 samples at 120 BPM and 48 kHz); the tempo.
// - With JACK's latency the track runs 2064 samples ahead of the transport
//   (its playback latency), and rolling from T starts with a pre-roll: the
//   plug-in plays from T - 2032 in blocks of 1024, 1008 and 16 samples (Ardour
//   splits the period where the track's pre-roll ends), then in periods from
//   T + 16. While stopped it gets T + 2064, not playing.
// - JUCE's VST3 wrapper reports a projectTimeSamples below 0 as 0, so rolling
//   from the session's start gives the plug-in two blocks whose musical
//   position (rounded) is before 0 and whose sample position says 0.
// - A loop wraps where the track's position passes the loop's end, on to the
//   loop's start plus what it passed it by.
//
// With the Dummy backend (no latency) a roll starts where it was sent, on a
// tick in scripts/ardour-lv2-check.sh, and the position Ardour reports is
// exact: that check saw none of this until it ran under JACK too.

#include "HostedFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <vector>

namespace hosted
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double bpm = 120.0;
    constexpr double quartersPerSample = bpm / 60.0 / sampleRate;
    constexpr int period = 1024;
    constexpr int latencyOffset = 2064; // the track's playback latency: 2048 (JACK's playback port) + 16 (Ardour's port resampler)
    constexpr int preRoll = 4096;       // the session's worst latency (2064 + 1040 capture), rounded up to periods

    // A block as Ardour hands it to the plug-in: where in the song its first
    // sample lies, how long it is, whether the transport rolls.
    struct Block
    {
        juce::int64 start;
        int length;
        bool playing;
    };

    // Stopped at `from` for a few periods, then rolling from there, pre-roll first.
    void rollFrom (std::vector<Block>& blocks, juce::int64 from, juce::int64 until)
    {
        for (int i = 0; i < 4; ++i)
            blocks.push_back ({ from + latencyOffset, period, false });

        juce::int64 at = from + latencyOffset - preRoll;
        blocks.push_back ({ at, period, true });
        at += period;
        blocks.push_back ({ at, preRoll - period - latencyOffset, true }); // where the track's pre-roll ends
        at += preRoll - period - latencyOffset;
        blocks.push_back ({ at, period - (preRoll - period - latencyOffset), true });
        at += period - (preRoll - period - latencyOffset);

        for (; at < until; at += period)
            blocks.push_back ({ at, period, true });
    }

    // The test signal of scripts/lv2-hosts/signal.py, as a region that starts
    // at the session's start: silence before it.
    float signalAt (juce::int64 songSample)
    {
        if (songSample < 0)
            return 0.0f;

        const double t = (double) songSample / sampleRate;
        const double tone = 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                            + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 1234.5 * t);
        const double swell = 0.55 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.37 * t);
        return (float) (tone * swell);
    }

    // What the plug-in played for each block, in song order of the blocks.
    std::vector<juce::AudioBuffer<float>> play (host::HostDriver& driver, const std::vector<Block>& blocks)
    {
        driver.instantiate();
        EXPECT_TRUE (driver.setChannels (2));
        driver.prepare (sampleRate, period);

        auto& head = driver.playHead();
        head.ticksPerQuarterNote = 1920.0; // Ardour's tick: projectTimeMusic comes rounded to it

        std::vector<juce::AudioBuffer<float>> played;

        for (const auto& b : blocks)
        {
            juce::AudioBuffer<float> audio (2, b.length);
            for (int i = 0; i < b.length; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, i, signalAt (b.start + i));

            head.transport = { true, bpm, b.playing };
            head.timeInSamples = b.start; // below 0 in a pre-roll: JUCE's VST3 wrapper makes that 0
            head.ppqPosition = (double) b.start * quartersPerSample;
            driver.process (audio);
            played.push_back (std::move (audio));
        }

        return played;
    }

    juce::File scratchFolder()
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("spindrel-ardour-jack-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
        return folder;
    }

    // spindrel-render's output for the signal from song sample `from` on, for
    // `length` samples, rendered with --start at that position.
    juce::AudioBuffer<float> rendered (juce::int64 from, int length)
    {
#ifndef SPINDREL_RENDER_PATH
        juce::ignoreUnused (from, length);
        return {};
#else
        const auto folder = scratchFolder();
        const auto in = folder.getChildFile ("in.wav"), out = folder.getChildFile ("out.wav");

        juce::AudioBuffer<float> signal (2, length);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                signal.setSample (ch, i, signalAt (from + i));

        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (in), sampleRate, 2, 32, {}, 0));
            if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (signal, 0, length))
                ADD_FAILURE() << "could not write " << in.getFullPathName();
        }

        juce::ChildProcess render;
        const juce::StringArray command { SPINDREL_RENDER_PATH, in.getFullPathName(), "-o", out.getFullPathName(), "--bits", "32f",
                                          "--bpm", juce::String (bpm), "--start", juce::String ((double) from * quartersPerSample, 17), "-q" };
        juce::AudioBuffer<float> result;

        if (! render.start (command))
            ADD_FAILURE() << "could not start " << SPINDREL_RENDER_PATH;
        else
        {
            const auto said = render.readAllProcessOutput();
            render.waitForProcessToFinish (60000);
            double rate = 0.0;
            juce::String error;
            if (render.getExitCode() != 0 || ! host::readAudioFile (out, result, rate, error))
                ADD_FAILURE() << "spindrel-render failed: " << said << error;
        }

        folder.deleteRecursively();
        return result;
#endif
    }

    // The played blocks from song sample `from` (the first block there, up to
    // the first jump after it) against the renderer from there, from `skip`
    // samples on (the renderer's fresh instance fades its effect in over its
    // first 10 ms). Names where they first differ and by how much they differ.
    ::testing::AssertionResult landsOnTheRenderer (const std::vector<Block>& blocks, const std::vector<juce::AudioBuffer<float>>& played,
                                                   size_t firstBlock, int skip)
    {
        std::vector<float> host[2];
        for (size_t b = firstBlock; b < blocks.size() && blocks[b].playing; ++b)
        {
            if (b > firstBlock && blocks[b].start != blocks[b - 1].start + blocks[b - 1].length)
                break;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blocks[b].length; ++i)
                    host[ch].push_back (played[b].getSample (ch, i));
        }

        const auto from = blocks[firstBlock].start;
        const auto reference = rendered (from, (int) host[0].size());
        if (reference.getNumSamples() != (int) host[0].size())
            return ::testing::AssertionFailure() << "the renderer gave " << reference.getNumSamples() << " samples";

        int differ = 0, first = -1;
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = skip; i < reference.getNumSamples(); ++i)
                if (const float d = std::abs (host[ch][(size_t) i] - reference.getSample (ch, i)); d != 0.0f)
                {
                    ++differ;
                    largest = std::max (largest, d);
                    first = first < 0 ? i : std::min (first, i);
                }

        if (differ == 0)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << differ << " of " << 2 * (reference.getNumSamples() - skip) << " samples from song sample "
                                             << from + skip << " differ from spindrel-render --start there, the first at song sample "
                                             << from + first << ", by up to " << largest;
    }

    size_t firstBlockAt (const std::vector<Block>& blocks, juce::int64 start)
    {
        for (size_t b = 0; b < blocks.size(); ++b)
            if (blocks[b].playing && blocks[b].start == start)
                return b;
        return blocks.size();
    }
} // namespace

// The VST3 bundle through JUCE's hosting, and the processor straight (which
// sees the negative sample positions JUCE's wrapper turns into 0).
class HostedArdourJack : public HostedPlugin
{
protected:
    void check (const std::vector<Block>& blocks, const std::vector<std::pair<juce::int64, int>>& stretches)
    {
#ifndef SPINDREL_RENDER_PATH
        GTEST_SKIP() << "spindrel-render is not part of this build (SPINDREL_BUILD_TOOLS)";
#endif
        for (const bool wrapped : { true, false })
        {
            SCOPED_TRACE (wrapped ? "the built VST3" : "the processor driven directly");
            host::HostDriver driver (wrapped ? hostedFactory() : host::HostDriver::Factory {});
            const auto played = play (driver, blocks);

            for (const auto& [start, skip] : stretches)
            {
                const auto first = firstBlockAt (blocks, start);
                ASSERT_LT (first, blocks.size()) << "no playing block starts at " << start;
                EXPECT_TRUE (landsOnTheRenderer (blocks, played, first, skip)) << "rolling on from song sample " << start;
            }
        }
    }
};

// The session: a region at 0, rolled from the start. Before 0 the
// plug-in hears silence; the renderer starts at 0.
TEST_P (HostedArdourJack, RollingFromTheSessionStartLandsOnTheRenderer)
{
    std::vector<Block> blocks;
    rollFrom (blocks, 0, 3 * 48000);
    check (blocks, { { 0, 480 } });
}

// Part-way through a cycle (5.25 quarter notes), pre-roll and all: compared
// from where the transport was sent, as the renderer starts there.
TEST_P (HostedArdourJack, RollingFromPartWayThroughACycleLandsOnTheRenderer)
{
    std::vector<Block> blocks;
    rollFrom (blocks, 126000, 126000 + 3 * 48000);
    check (blocks, { { 126000, 480 } });
}

// A loop from 500000 to 560000 (20.83 to 23.33 quarter notes), played twice:
// the wraps land part-way into the loop (the track runs ahead of the
// transport), and the stretch after each is compared from 10 ms after it
// (the landing of the effect cut off by the wrap).
TEST_P (HostedArdourJack, TheWrapsOfALoopLandOnTheRenderer)
{
    constexpr juce::int64 loopStart = 500000, loopEnd = 560000;
    std::vector<Block> blocks;
    rollFrom (blocks, loopStart, loopEnd);

    // After a wrap Ardour splits the period where the transport itself passes
    // the loop's start (the track's position there is loopStart + 2064).
    std::vector<std::pair<juce::int64, int>> wraps;
    for (int pass = 0; pass < 2; ++pass)
    {
        juce::int64 at = blocks.back().start + blocks.back().length - (loopEnd - loopStart);
        wraps.push_back ({ at, 480 });
        for (const auto split = loopStart + latencyOffset; at < loopEnd; at += period)
        {
            if (at < split && at + period > split)
            {
                blocks.push_back ({ at, (int) (split - at), true });
                blocks.push_back ({ split, (int) (at + period - split), true });
            }
            else
            {
                blocks.push_back ({ at, period, true });
            }
        }
    }

    check (blocks, wraps);
}

INSTANTIATE_TEST_SUITE_P (Bundles, HostedArdourJack, ::testing::Values (formats[0]), formatName);
} // namespace hosted
