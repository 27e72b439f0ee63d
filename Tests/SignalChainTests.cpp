// The whole block chain through the processor, driven by our host layer:
// transport and tempo, the drive and output stages, odd blocks and bad input,
// and the properties every render must keep (block-size invariance, determinism).

#include "HostDriver.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
// 48 kHz sets every length checked below: at 120 BPM a quarter note is 24000 samples, so the
// 48000-sample cycle is two quarter notes and the 6000-sample capture a quarter of one.
constexpr double rate = 48000.0;

// A fixed seed gives the same noise on every call, so two renders fed the same seed can be
// compared byte for byte. The level bounds the uniform range, and a level above 1 reaches past
// full scale.
juce::AudioBuffer<float> whiteNoise (int channels, int samples, unsigned seed = 1, float level = 0.5f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-level, level);
    juce::AudioBuffer<float> noise (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            noise.setSample (ch, i, uniform (random));
    return noise;
}

// memcmp compares bits rather than float values, so +0 and -0 count as different and identical
// NaNs count as equal.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Samples are scanned in time order across all channels, so the result is the earliest differing
// sample index on any channel, or -1 if there is none.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) != 0)
                return i;
    return -1;
}

// One processor behind our host layer, 48 kHz, with a play head the test controls.
struct Chain
{
    host::HostDriver driver;
    TarnlowSpindrelAudioProcessor* processor = nullptr;

    // Channels are set before prepare, so the processor is prepared for the layout the test asked
    // for.
    explicit Chain (int channels = 2, int maximumBlock = 4096)
    {
        processor = dynamic_cast<TarnlowSpindrelAudioProcessor*> (&driver.instantiate());
        EXPECT_TRUE (driver.setChannels (channels));
        driver.prepare (rate, maximumBlock);
    }

    // A reference into the play head, so a field changed here is seen by the next processed block.
    host::BlockTransport& transport() { return driver.playHead().transport; }
    Spindrel<float>& engine() { return processor->engine; }

    // Takes the value in the parameter's own units and converts it through the parameter's range
    // to the host's 0..1 scale.
    void set (const juce::String& id, float plain)
    {
        auto* p = processor->treeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    void play (juce::AudioBuffer<float>& audio, int blockSize) { host::renderInBlocks (driver, audio, blockSize); }

    // Silence sized to the processor's output channels, used only to move the cycle and capture
    // positions forward.
    void playSilence (int samples, int blockSize = 512)
    {
        juce::AudioBuffer<float> silence (processor->getTotalNumOutputChannels(), samples);
        silence.clear();
        play (silence, blockSize);
    }
};

// The expected stopped-transport output: input gain and soft clip, then output gain, a fixed
// 10^-0.15 trim (about -3 dB), and a second soft clip.
float driveAndOutputOnly (float x, float inputDb, float outputDb)
{
    using E = Spindrel<float>;
    const float driven = E::softClip (x * E::decibelsToGain (inputDb));
    return E::softClip (driven * E::decibelsToGain (outputDb) * std::pow (10.0f, -0.15f));
}
} // namespace

TEST (Transport, StoppedGivesTheDriveAndOutputStagesAloneAndRestartsEveryBlock)
{
    struct Case { float mix; bool on; float input, output; };
    // The cases cover mix at 0, 50 and 100 with the effect on and off, so the stopped output must
    // not depend on either.
    const Case cases[] = { { 100.0f, true, 0.0f, 0.0f }, { 0.0f, true, 6.0f, -3.0f }, { 50.0f, false, -12.0f, 12.0f },
                           { 100.0f, false, 24.0f, -24.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mix " + std::to_string (c.mix) + (c.on ? " on" : " off"));
        Chain chain;
        chain.set (mixID, c.mix);
        chain.set (onID, c.on ? 1.0f : 0.0f);
        chain.set (inputID, c.input);
        chain.set (outputID, c.output);
        chain.transport().isPlaying = false;

        // A level of 1.2 puts some samples past full scale, so the clipping in both stages is
        // exercised.
        auto audio = whiteNoise (2, 2000, 7, 1.2f);
        const auto input = audio;

        for (int start = 0; start < 2000; start += 500)
        {
            // This buffer refers into audio's own channels at the given offset, so processing
            // writes in place. Each 500-sample slice is its own block.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 500);
            chain.driver.process (block);
            EXPECT_EQ (chain.engine().samplesIntoCycle(), 0) << "a stopped block must restart the cycle";
            EXPECT_EQ (chain.engine().capture().position(), 0);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2000; ++i)
                ASSERT_EQ (audio.getSample (ch, i), driveAndOutputOnly (input.getSample (ch, i), c.input, c.output))
                    << "channel " << ch << " sample " << i;
    }
}

TEST (Transport, ABlockWithoutAPositionPlaysAt120)
{
    struct Case { bool hasPosition; std::optional<double> bpm; bool isPlaying; bool expectPlaying; };
    const Case cases[] = {
        { false, std::nullopt, false, true },    // no position at all: plays
        { true, std::nullopt, true, true },      // a position without tempo: its own play state
        { true, std::nullopt, false, false },
        { true, std::nan (""), true, true },     // unusable tempi count as none
        { true, 0.0, true, true },
        { true, -90.0, true, true },
        { true, INFINITY, true, true },
    };

    for (const auto& c : cases)
    {
        Chain chain;
        // Aggregate order is position present, tempo, playing. An absent tempo or an unusable one
        // (NaN, zero, negative, infinite) still gives 120 BPM.
        chain.transport() = { c.hasPosition, c.bpm, c.isPlaying };
        chain.playSilence (300, 300);
        // A playing block of 300 samples leaves the cycle at 300, while a stopped one restarts it
        // at 0.
        EXPECT_EQ (chain.engine().samplesIntoCycle(), c.expectPlaying ? 300 : 0);
        EXPECT_EQ (chain.engine().bpm(), 120.0f);
        EXPECT_EQ (chain.engine().cycleLength(), 48000) << "lengths must use 120 BPM";
        EXPECT_EQ (chain.engine().capture().length(), 6000);
    }
}

TEST (Transport, TheFirstCycleAlreadyFollowsTheHostTempo)
{
    // Rendered at 90 BPM from preparation: cycles land on the host's grid from the first one.
    Chain chain;
    chain.transport().bpm = 90.0;
    chain.playSilence (512);
    EXPECT_EQ (chain.engine().bpm(), 90.0f);
    // At 90 BPM a quarter note is 32000 samples, so the cycle is 64000 and the capture 8000.
    EXPECT_EQ (chain.engine().cycleLength(), 64000);
    EXPECT_EQ (chain.engine().capture().length(), 8000);

    // Together with the first 512 samples this totals 192001: three 64000-sample cycles plus one
    // sample.
    chain.playSilence (3 * 64000 - 512 + 1);
    EXPECT_EQ (chain.engine().samplesIntoCycle(), 1) << "the fourth cycle should start exactly at sample 192000";
}

TEST (Transport, ATempoChangeWhileStoppedAppliesFromTheFirstCycleThatPlays)
{
    Chain chain;
    chain.transport().isPlaying = false;
    chain.playSilence (512);
    chain.transport().bpm = 100.0;
    chain.playSilence (512);
    // At 100 BPM a quarter note is 28800 samples, so the two-quarter cycle is 57600.
    EXPECT_EQ (chain.engine().cycleLength(), 57600);

    chain.transport().isPlaying = true;
    chain.playSilence (57600);
    // After exactly one cycle length the position is 57600, not yet wrapped. The wrap shows only
    // on the next sample.
    EXPECT_EQ (chain.engine().samplesIntoCycle(), 57600);
    chain.playSilence (1);
    EXPECT_EQ (chain.engine().samplesIntoCycle(), 1);
}

// The capture keeps its length until the next cycle; the running cycle ends
// where its boundary (quarter note 2) falls at the new tempo.
TEST (Transport, ATempoChangeWhilePlayingMovesTheCycleEndAndTheNextCaptureFollows)
{
    Chain chain;
    chain.playSilence (1000);

    chain.transport().bpm = 120.004; // below a hundredth of a BPM: ignored
    chain.playSilence (1000);
    EXPECT_EQ (chain.engine().bpm(), 120.0f);

    chain.transport().bpm = 121.0;
    chain.playSilence (1000);
    EXPECT_EQ (chain.engine().bpm(), 121.0f);
    const double samplesPerQuarterAt121 = 48000.0 * 60.0 / 121.0;
    // The change is seen at sample 2000, which is 2000/24000 of a quarter note in. The remaining
    // 1.9167 quarter notes at 23801.65 samples each come to 45619.83, which rounds to 45620, so
    // the cycle ends at 47620.
    const int end = 2000 + (int) std::floor ((2.0 - 2000.0 / 24000.0) * samplesPerQuarterAt121 + 0.5);
    EXPECT_EQ (chain.engine().cycleLength(), end) << "the running cycle ends on quarter note 2 at the new tempo";
    EXPECT_EQ (chain.engine().capture().length(), 6000);

    // 3000 samples are already played, so this ends one sample past the cycle end. The next cycle
    // is two quarter notes at 121 BPM, 47603.3 rounded to 47603, and the capture is a quarter of a
    // quarter note, 5950.
    chain.playSilence (end - 3000 + 1);
    EXPECT_EQ (chain.engine().samplesIntoCycle(), 1);
    EXPECT_EQ (chain.engine().cycleLength(), 47603);
    EXPECT_EQ (chain.engine().capture().length(), 5950);
}

TEST (Transport, ExtremeTempiAreHeldInsideTheSupportedRange)
{
    struct Case { double hostBpm; float engineBpm; };
    // Host tempi are clamped to the range 20 to 999, and 998.5, being inside that range, passes
    // unchanged.
    const Case cases[] = { { 0.5, 20.0f }, { 19.99, 20.0f }, { 100000.0, 999.0f }, { 1000.0, 999.0f }, { 998.5, 998.5f } };

    for (const auto& c : cases)
    {
        Chain chain;
        chain.transport().bpm = c.hostBpm;
        chain.playSilence (64);
        EXPECT_EQ (chain.engine().bpm(), c.engineBpm) << "host tempo " << c.hostBpm;
    }
}

TEST (BlockChain, AZeroLengthBlockChangesNothing)
{
    Chain chain;
    chain.playSilence (100);
    chain.transport().isPlaying = false;

    juce::AudioBuffer<float> empty (2, 0);
    chain.driver.process (empty);
    // Both the cycle and the capture position stay at 100, even though the transport is now
    // stopped.
    EXPECT_EQ (chain.engine().samplesIntoCycle(), 100) << "not even a stopped-transport restart";
    EXPECT_EQ (chain.engine().capture().position(), 100);
}

TEST (BlockChain, InputStageDrivesAndSoftClips)
{
    // Stopped, 0 dB in and +3 dB out cancel the trim, so the output shows the input stage.
    struct Case { float in, driven; };
    // 0.5 maps to 0.6875, and anything at or beyond ±1 maps to ±1.
    const Case cases[] = { { 0.5f, 0.6875f }, { 1.0f, 1.0f }, { -1.0f, -1.0f }, { 3.0f, 1.0f }, { -3.0f, -1.0f } };

    for (const auto& c : cases)
    {
        // A mono chain processing a one-sample block, stopped, so only the drive and output stages
        // act on the sample.
        Chain chain (1);
        chain.transport().isPlaying = false;
        juce::AudioBuffer<float> block (1, 1);
        block.setSample (0, 0, c.in);
        chain.driver.process (block);
        EXPECT_EQ (block.getSample (0, 0), driveAndOutputOnly (c.in, 0.0f, 0.0f));
        EXPECT_EQ (Spindrel<float>::softClip (c.in), c.driven);
    }
}

TEST (BlockChain, NanAndInfiniteInputNeverPoisonTheCapture)
{
    // A NaN sample is silenced at the input stage and infinities clip to full scale,
    // so the render equals one where those samples were 0 and +-1 to begin with.
    auto bad = whiteNoise (2, 20000, 3);
    auto clean = bad;
    // NaNs are spread over channel 0 so that they land at different points within the 256-sample
    // blocks.
    for (int i : { 10, 2999, 7000, 15000 })
    {
        bad.setSample (0, i, std::nanf (""));
        clean.setSample (0, i, 0.0f);
    }
    bad.setSample (1, 500, INFINITY);
    clean.setSample (1, 500, 1.0f);
    bad.setSample (1, 501, -INFINITY);
    clean.setSample (1, 501, -1.0f);

    // Two chains with the same defaults, so the only difference between the two renders is the
    // replaced samples.
    Chain a, b;
    a.play (bad, 256);
    b.play (clean, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_TRUE (std::isfinite (bad.getSample (ch, i))) << "channel " << ch << " sample " << i;
    EXPECT_TRUE (bitIdentical (bad, clean)) << "first difference at sample " << firstDifference (bad, clean);
}

TEST (BlockChain, ChannelsBeyondThePreparedOnesPassThroughTheOuterStages)
{
    Chain chain (1, 512);
    // The processor was prepared for one channel at 512 samples, and a second channel now arrives
    // unprepared.
    ASSERT_TRUE (chain.driver.setChannels (2)); // a layout change the host did not prepare for

    auto audio = whiteNoise (2, 512, 9);
    const auto input = audio;
    chain.driver.process (audio);

    // Only the drive and output stages act on channel 1, so it must match the stopped-transport
    // formula at 0 dB.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (audio.getSample (1, i), driveAndOutputOnly (input.getSample (1, i), 0.0f, 0.0f)) << "sample " << i;
}

TEST (BlockChain, ABlockLargerThanPreparedGivesTheSameSamples)
{
    // Called directly, as a host that skips re-preparation would: the working buffer is sliced.
    const auto input = whiteNoise (2, 6000, 11);

    // A single 6000-sample call, well past the 512 the chain was prepared for.
    auto sliced = input;
    {
        Chain chain (2, 512);
        juce::MidiBuffer midi;
        chain.processor->processBlock (sliced, midi);
    }

    auto reference = input;
    {
        Chain chain (2, 512);
        // The reference uses 500-sample blocks, each within the prepared size, and both renders
        // must come out bit-identical.
        chain.play (reference, 500);
    }

    EXPECT_TRUE (bitIdentical (sliced, reference)) << "first difference at sample " << firstDifference (sliced, reference);
}

namespace
{
struct Settings
{
    const char* name;
    // Parameter IDs held by address and paired with values in their own units, dereferenced by
    // render.
    std::vector<std::pair<const juce::String*, float>> values;
};

// An empty list keeps the defaults. The other rows vary speed against refresh, slice sign, mix,
// drive and the on switch.
const Settings settingsTable[] = {
    { "defaults", {} },
    { "dotted eighth in a quarter, offset and negative slice",
      { { &speedID, 11.0f }, { &refreshID, 13.0f }, { &offsetID, 30.0f }, { &sliceID, -40.0f }, { &depthID, 20.0f }, { &shapeID, 80.0f } } },
    { "positive slice, half mix, drive", { { &sliceID, 60.0f }, { &mixID, 50.0f }, { &inputID, 6.0f }, { &outputID, -6.0f } } },
    { "speed longer than refresh", { { &speedID, 19.0f }, { &refreshID, 7.0f } } },
    { "off", { { &onID, 0.0f }, { &mixID, 70.0f } } },
};

juce::AudioBuffer<float> render (const Settings& settings, int blockSize, double bpm = 132.0)
{
    Chain chain (2, 4096);
    for (const auto& [id, value] : settings.values)
        chain.set (*id, value);
    // Preparing again after the parameters are set, so the first cycle already runs with them.
    chain.driver.prepare (rate, 4096); // settings in place before the first cycle, as a host reopening a project
    chain.transport().bpm = bpm;

    // Seed 5 and 96000 samples (two seconds), so every render gets the same input.
    auto audio = whiteNoise (2, 96000, 5);
    chain.play (audio, blockSize);
    return audio;
}
} // namespace

TEST (RenderProperties, OutputIsBitIdenticalForEveryBlockSize)
{
    for (const auto& settings : settingsTable)
    {
        SCOPED_TRACE (settings.name);
        const auto reference = render (settings, 512);

        // 4096 equals the prepared maximum, and 1 and 7 split cycles at odd points.
        for (int blockSize : { 1, 7, 64, 4096 })
        {
            const auto other = render (settings, blockSize);
            EXPECT_TRUE (bitIdentical (reference, other))
                << "block size " << blockSize << " differs from 512 first at sample " << firstDifference (reference, other);
        }
    }
}

TEST (RenderProperties, TwoRunsGiveIdenticalBytesAndTheEffectIsAudible)
{
    for (const auto& settings : settingsTable)
    {
        SCOPED_TRACE (settings.name);
        const auto first = render (settings, 256);
        const auto second = render (settings, 256);
        EXPECT_TRUE (bitIdentical (first, second)) << "first difference at sample " << firstDifference (first, second);

        // The output stage ends in a soft clip, so no sample may exceed full scale.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < first.getNumSamples(); ++i)
                ASSERT_TRUE (std::abs (first.getSample (ch, i)) <= 1.0f);
    }

    // The gesture is there: the default render is not the dry chain.
    Chain dry;
    dry.transport().isPlaying = false;
    auto stopped = whiteNoise (2, 96000, 5);
    dry.play (stopped, 512);
    // The same seed-5 noise through a stopped chain gives the dry path, and the default render at
    // 132 BPM must differ from it.
    EXPECT_FALSE (bitIdentical (stopped, render (settingsTable[0], 512, 132.0)));
}
