// The turntable engine on its own: lengths, the phases of a cycle, the two
// voices, the hand-over, the slice window and the on/off fades.

#include "Spindrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr float fadeLength = 480.0f; // 10 ms at 48 kHz
constexpr int straightSixteenth = 7, half = 16, twoBars = 19, quarter = 13;

// A mono engine at 48 kHz, 120 BPM, fed directly with wet-stage input.
struct EngineFixture : public ::testing::Test
{
    Spindrel<float> engine;

    void SetUp() override
    {
        engine.shape = 50.0f; // the parameter default, as the processor copies it in
        engine.prepare (rate, 1);
    }

    // Runs n samples of a given input through the playing engine and returns the wet signal.
    std::vector<float> play (const std::vector<float>& input, float bpm = 120.0f)
    {
        juce::AudioBuffer<float> work (1, (int) input.size());
        for (int i = 0; i < (int) input.size(); ++i)
            work.setSample (0, i, input[(size_t) i]);

        engine.processPlaying (work, 1, work.getNumSamples(), bpm, (int) (bpm * 100.0f));
        return { work.getReadPointer (0), work.getReadPointer (0) + work.getNumSamples() };
    }

    std::vector<float> playConstant (float value, int n) { return play (std::vector<float> ((size_t) n, value)); }

    // Lets the on fade-in run out so that a later cycle shows the gesture alone.
    void warmUp() { playConstant (0.0f, engine.cycleLength()); }
};

float saturated (float v) { return std::tanh (std::pow (10.0f, 0.15f) * v); }
} // namespace

TEST (CrossFader, FadesLinearlyOverTenMillisecondsThenHolds)
{
    for (float sr : { 44100.0f, 48000.0f, 96000.0f })
    {
        CrossFader fader;
        fader.sampleRate = sr;
        const int n = (int) (sr * 0.01f);
        EXPECT_EQ (n, sr == 44100.0f ? 441 : sr == 48000.0f ? 480 : 960);

        for (int k = 0; k < n; ++k)
            ASSERT_FLOAT_EQ (fader.process (2.0f, 4.0f), 2.0f + 2.0f * (float) k / (float) n) << "sample " << k << " at " << sr;

        EXPECT_EQ (fader.process (2.0f, 4.0f), 4.0f);
        EXPECT_TRUE (fader.isFinished);
        EXPECT_EQ (fader.process (-1.0f, 7.0f), 7.0f) << "a finished fade gives its target";

        fader.reset();
        EXPECT_EQ (fader.process (3.0f, 9.0f), 3.0f) << "a reset fade starts again from its source";
    }
}

TEST (SoftClip, CubicCurveLimitedToFullScaleAndNanSilenced)
{
    struct Case { float in, out; };
    const Case cases[] = {
        { 0.0f, 0.0f },  { 0.5f, 0.6875f }, { -0.5f, -0.6875f }, { 1.0f, 1.0f },       { -1.0f, -1.0f },
        { 2.0f, 1.0f },  { -7.5f, -1.0f },  { INFINITY, 1.0f },  { -INFINITY, -1.0f }, { NAN, 0.0f },
        { 0.25f, 0.3671875f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Spindrel<float>::softClip (c.in), c.out) << "softClip(" << c.in << ")";
}

TEST (DecibelGain, TenToTheTwentiethAndSilenceAtMinusHundred)
{
    EXPECT_EQ (Spindrel<float>::decibelsToGain (0.0f), 1.0f);
    EXPECT_NEAR (Spindrel<float>::decibelsToGain (-6.0f), 0.5011872f, 1e-6f);
    EXPECT_NEAR (Spindrel<float>::decibelsToGain (24.0f), 15.848932f, 1e-4f);
    EXPECT_EQ (Spindrel<float>::decibelsToGain (-100.0f), 0.0f);
}

TEST (Lengths, DivisionsOfTheTempoInSamplesTruncated)
{
    struct Case { float bpm, sampleRate; int index, samples; };
    const Case cases[] = {
        { 120.0f, 48000.0f, straightSixteenth, 6000 }, { 120.0f, 48000.0f, half, 48000 },
        { 120.0f, 44100.0f, straightSixteenth, 5512 }, { 140.0f, 48000.0f, quarter, 20571 },
        { 60.0f, 96000.0f, twoBars, 768000 },          { 174.0f, 44100.0f, 10, 7603 },
        { 90.0f, 48000.0f, half, 64000 },              { 120.0f, 48000.0f, 0, 1000 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Spindrel<float>::divisionLength (c.index, c.bpm, c.sampleRate), c.samples) << c.bpm << " BPM, " << c.sampleRate << " Hz, division " << c.index;
    }
}

TEST_F (EngineFixture, PrepareSizesTheCaptureAndStartsACycle)
{
    EXPECT_EQ (engine.capture().numChannels(), 1);
    EXPECT_EQ (engine.capture().length(), 6000);
    EXPECT_EQ (engine.cycleLength(), 48000);
    EXPECT_EQ (engine.capture().position(), 0);
    EXPECT_EQ (engine.samplesIntoCycle(), 0);

    engine.prepare (44100.0, 2);
    EXPECT_EQ (engine.capture().numChannels(), 2);
    EXPECT_EQ (engine.capture().length(), 5512);
    EXPECT_EQ (engine.cycleLength(), 44100);
    EXPECT_EQ (engine.onOffStage().fadeLength(), 441);
}

TEST_F (EngineFixture, CapturePhaseLastsNMinusOneSamplesThenTheTailIsDry)
{
    const auto out = playConstant (0.1f, 6000);
    EXPECT_EQ (engine.capture().position(), 5999) << "the capture stops one short of the buffer's end";
    EXPECT_EQ (engine.capture().audio().getSample (0, 5999), 0.0f) << "the last position is never written";
    EXPECT_EQ (engine.capture().audio().getSample (0, 5998), 0.1f);

    // After the capture and its 10 ms landing fade the wet signal is the input itself
    // (the on fade has long run out).
    const auto tail = playConstant (0.1f, 1000);
    for (size_t k = (size_t) fadeLength; k < tail.size(); ++k)
        ASSERT_EQ (tail[k], 0.1f) << "tail sample " << k;
    EXPECT_EQ (engine.capture().position(), 5999);
    EXPECT_EQ (engine.samplesIntoCycle(), 7000);
}

TEST_F (EngineFixture, OffsetDelaysTheCaptureWithinTheCycle)
{
    struct Case { float offset; int waitSamples; };
    // k = how many of 0, 1, 2, ... lie below offset/100 * (R - 1), R = 48000.
    const Case cases[] = { { 0.0f, 0 }, { 0.01f, 5 }, { 50.0f, 24000 }, { 100.0f, 47999 } };

    for (const auto& c : cases)
    {
        engine.offset = c.offset;
        engine.prepare (rate, 1);

        playConstant (0.1f, c.waitSamples);
        EXPECT_EQ (engine.capture().position(), 0) << "offset " << c.offset << ": capture began during the wait";
        EXPECT_EQ (engine.samplesIntoCycle(), c.waitSamples);

        playConstant (0.1f, 1);
        EXPECT_EQ (engine.capture().position(), 1) << "offset " << c.offset << ": capture did not begin after the wait";
    }

    // At 100 % only the last sample of each cycle is captured, and the next cycle starts cleanly.
    playConstant (0.1f, 1);
    EXPECT_EQ (engine.samplesIntoCycle(), 1);
    EXPECT_EQ (engine.capture().position(), 0);
}

// Property: settings a host gives after preparing and before playing (an
// LV2 host's control ports, read at its first block) are heard from the first
// gesture: the first capture has the speed the parameters hold when playing
// starts, not the one they held when the engine was prepared.
TEST_F (EngineFixture, ASpeedSetAfterPreparingIsTheFirstCapturesLength)
{
    ASSERT_EQ (engine.capture().length(), 6000) << "prepared at 1/16";
    engine.speedIndex = quarter;
    playConstant (0.1f, 1);
    EXPECT_EQ (engine.capture().length(), 24000) << "the first capture kept the speed from before playing";
    EXPECT_EQ (engine.capture().position(), 1);
}

// Property: where a capture ends, the landing carries on the window the
// capture stood in: Slice moved at that very sample does not bring back an
// effect the window had already faded out (it did, for 10 ms: a step of half
// the saturation's lift on a held input).
TEST_F (EngineFixture, SliceMovedAsTheCaptureEndsBringsNoEffectBack)
{
    warmUp();
    engine.slice = -50.0f; // the effect over the capture's first three quarters, dry after
    playConstant (0.1f, 5999); // the capture of 6000 samples, up to its last written sample
    ASSERT_EQ (engine.capture().position(), 5999);

    engine.slice = 50.0f; // a window that would hold the capture's end
    const auto tail = playConstant (0.1f, 600);
    for (size_t k = 0; k < tail.size(); ++k)
        ASSERT_EQ (tail[k], 0.1f) << "the tail brought the effect back at its sample " << k;
}

TEST_F (EngineFixture, ASpeedLongerThanTheRefreshCutsTheGestureShort)
{
    engine.speedIndex = twoBars;
    engine.refreshIndex = quarter;
    engine.prepare (rate, 1);

    EXPECT_EQ (engine.capture().length(), 192000);
    EXPECT_EQ (engine.cycleLength(), 24000);

    playConstant (0.1f, 24000);
    EXPECT_EQ (engine.capture().position(), 24000);
    playConstant (0.1f, 1);
    EXPECT_EQ (engine.capture().position(), 1) << "a new cycle restarts the capture before it completes";
}

TEST_F (EngineFixture, HandOverStartsFiveMillisecondsBeforeTheMiddleAndTakesTenMilliseconds)
{
    playConstant (0.1f, 2760);
    EXPECT_EQ (engine.handOver().samplesFaded (0), 0) << "the hand-over began too early";
    playConstant (0.1f, 1);
    EXPECT_EQ (engine.handOver().samplesFaded (0), 1) << "the hand-over did not begin at w = 2760";
    playConstant (0.1f, 479);
    EXPECT_FALSE (engine.handOver().hasEnded());
    playConstant (0.1f, 1);
    EXPECT_TRUE (engine.handOver().hasEnded()) << "the hand-over should take 480 samples";
    EXPECT_EQ (engine.handOver().samplesFaded (1), 0) << "mono must use fader element 0 only";
    EXPECT_EQ (engine.onOffStage().fadePosition (1), 0);
}

// With a constant input the two voices read the same value, so the wet signal
// is either the dry input or its saturated copy, and the window shows plainly.
TEST_F (EngineFixture, SliceWindowKeepsTheEffectWhereItSaysAndFadesAtItsEdges)
{
    struct Case { float slice; int effectFrom, effectTo; }; // effect for w in [from, to), dry outside
    const Case cases[] = {
        { 0.0f, 0, 5999 },      { -100.0f, 0, 3000 },   { 100.0f, 3000, 5999 },
        { -50.0f, 0, 4500 },    { 50.0f, 1500, 5999 },  { -0.01f, 0, 5999 },
    };

    const float dry = 0.1f, wet = saturated (0.1f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("slice " + std::to_string (c.slice));
        engine.slice = c.slice;
        engine.prepare (rate, 1);
        warmUp();
        const auto out = playConstant (dry, 5999);

        for (int w = 0; w < 5999; ++w)
        {
            const bool inWindow = w >= c.effectFrom && w < c.effectTo;
            // Each fade starts at the first sample on its side of the edge.
            const int fadeStart = inWindow ? c.effectFrom : (w < c.effectFrom ? 0 : c.effectTo);

            if (w < fadeStart + (int) fadeLength)
                continue;

            if (inWindow)
                ASSERT_FLOAT_EQ (out[(size_t) w], wet) << "w " << w << " should be the effect";
            else
                ASSERT_EQ (out[(size_t) w], dry) << "w " << w << " should be dry";
        }

        // Each edge is a linear fade, not a jump: halfway through it the value is halfway.
        if (c.effectTo < 5999)
        {
            EXPECT_NEAR (out[(size_t) c.effectTo + 240], 0.5f * (wet + dry), 1e-6f) << "fade out of the window";
        }
        if (c.effectFrom > 0)
        {
            EXPECT_NEAR (out[(size_t) c.effectFrom + 240], 0.5f * (wet + dry), 1e-6f) << "fade into the window";
        }
    }
}

TEST_F (EngineFixture, SwitchingOffFadesTheWetSignalOutAndOnFadesItBackIn)
{
    warmUp();
    playConstant (0.1f, 6000 + (int) fadeLength); // into the dry tail, past the landing fade

    engine.isOn = false;
    const auto off = playConstant (0.1f, 600);
    for (int k = 0; k < 480; ++k)
        ASSERT_NEAR (off[(size_t) k], 0.1f * (1.0f - (float) k / fadeLength), 1e-7f) << "fade-out sample " << k;
    for (int k = 480; k < 600; ++k)
        ASSERT_EQ (off[(size_t) k], 0.0f);

    engine.isOn = true;
    const auto on = playConstant (0.1f, 600);
    for (int k = 0; k < 480; ++k)
        ASSERT_NEAR (on[(size_t) k], 0.1f * (float) k / fadeLength, 1e-7f) << "fade-in sample " << k;
    EXPECT_EQ (on[599], 0.1f);
}

TEST (EngineWithoutPreparation, PassesEverySampleThrough)
{
    Spindrel<float> empty; // never prepared: no capture rows, so every sample passes through
    juce::AudioBuffer<float> work (1, 16);
    work.clear();
    work.setSample (0, 3, 0.5f);
    empty.processPlaying (work, 1, 16, 120.0f, 12000);
    EXPECT_EQ (work.getSample (0, 3), 0.5f);
}

namespace
{
// Voice speeds: feed a slow ramp so that the captured value at position k is
// k * scale, undo the saturation, and read each voice's position back.
struct VoiceSpeeds
{
    float startA, middleA, startB, endB;
};

VoiceSpeeds measureVoiceSpeeds (float depth, float shape)
{
    constexpr double scale = 1.0e-7; // 192000 samples stay well inside tanh's gentle region
    Spindrel<float> engine;
    engine.depth = depth;
    engine.shape = shape;
    engine.speedIndex = twoBars;
    engine.refreshIndex = twoBars;
    engine.prepare (rate, 1);

    const int n = 192000;
    juce::AudioBuffer<float> work (1, n);
    engine.processPlaying (work, 1, n, 120.0f, 12000); // let the on fade run out
    for (int i = 0; i < n; ++i)
        work.setSample (0, i, (float) (i * scale));
    engine.processPlaying (work, 1, n, 120.0f, 12000);

    const auto position = [&] (int w)
    { return std::atanh ((double) work.getSample (0, w)) / (double) std::pow (10.0f, 0.15f) / scale; };
    const auto speed = [&] (int w) { return (float) ((position (w + 50) - position (w - 50)) / 100.0); };

    return { speed (600), speed (95700), speed (96000 + 600), speed (191900) };
}
} // namespace

TEST (Voices, SpeedsAtTheCornersOfDepthAndShape)
{
    struct Case { float depth, shape; VoiceSpeeds expected; };
    // Voice A brakes over the first half, voice B spins up over the second.
    const Case cases[] = {
        { 100.0f, 0.0f, { 1.0f, 0.0f, 0.0f, 1.0f } },
        { 100.0f, 100.0f, { 1.0f, 0.3f, 0.0f, 2.5f } },
        { 0.0f, 0.0f, { 0.9f, 0.4f, 0.25f, 0.75f } },
    };

    for (const auto& c : cases)
    {
        const auto s = measureVoiceSpeeds (c.depth, c.shape);
        SCOPED_TRACE ("depth " + std::to_string (c.depth) + ", shape " + std::to_string (c.shape));
        // Measured a little inside each end, so the curves have not quite reached their limits.
        EXPECT_NEAR (s.startA, c.expected.startA, 0.02f) << "voice A at the start";
        EXPECT_NEAR (s.middleA, c.expected.middleA, 0.03f) << "voice A just before the middle";
        EXPECT_NEAR (s.startB, c.expected.startB, 0.02f) << "voice B just after the middle";
        EXPECT_NEAR (s.endB, c.expected.endB, 0.03f) << "voice B at the end";
    }
}

