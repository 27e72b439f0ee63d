// The engine's parts, each through its own interface: the capture's storage,
// the voices' reads against the capture's writes, the ON stage, the slice
// window's edges and the landing. The engine's own tests (EngineTests,
// GoldenRenderTests against the per-sample reference) check them composed.

#include "CaptureBuffer.h"
#include "HandOver.h"
#include "Gesture.h"
#include "Landing.h"
#include "NoteDivisions.h"
#include "OnOffStage.h"
#include "SliceWindow.h"
#include "Spindrel.h"
#include "Stretch.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr float rate = 48000.0f;
constexpr int fadeLength = 480; // 10 ms at 48 kHz

// Property: a capture that fits the reserve reuses its storage (no
// allocation on the audio thread); one with no channels or no usable length
// keeps the old length, emptied; a longer one grows the storage.
TEST (CaptureBuffer, ReusesItsReserveAndKeepsTheOldLengthWhenANewOneIsUnusable)
{
    CaptureBuffer capture;
    capture.reserve (2, 96000);
    EXPECT_EQ (capture.reserved(), 96000);
    EXPECT_EQ (capture.length(), 0) << "reserving starts no capture";

    capture.startNew (2, 6000);
    const float* storage = capture.channel (0);
    std::vector<float> ones (6000, 1.0f);
    capture.write (0, ones.data(), 0, 6000);
    capture.advance (6000);

    capture.startNew (2, 12000);
    EXPECT_EQ (capture.channel (0), storage) << "a capture within the reserve moved its storage";
    EXPECT_EQ (capture.position(), 0);

    struct Unusable { const char* what; int channels, length; };
    for (const auto& c : { Unusable { "no channels", 0, 6000 }, Unusable { "no length", 2, 0 },
                           Unusable { "longer than any capture", 2, CaptureBuffer::maximumLength + 1 } })
    {
        capture.write (0, ones.data(), 0, 6000);
        capture.startNew (c.channels, c.length);
        EXPECT_EQ (capture.length(), 12000) << c.what;
        EXPECT_EQ (capture.audio().getMagnitude (0, 12000), 0.0f) << c.what << ": the old capture was not emptied";
    }

    capture.startNew (2, 200000);
    EXPECT_EQ (capture.length(), 200000);
    EXPECT_EQ (capture.reserved(), 200000) << "a longer capture grows the storage";

    capture.reserve (0, 96000);
    EXPECT_EQ (capture.numChannels(), 0) << "reserved for no channels, a capture of rows from before stayed";
    EXPECT_EQ (capture.length(), 0);
}

// Property: every sample the voices read at write position w lies at or
// behind w, whatever lies ahead of it in the storage (a new capture is never
// cleared, so the last one's audio is there). Checked over whole captures of
// cut-off, shaped and sliced gestures, the morph from one curve to another,
// and voice B carried on past the capture's end: with the storage ahead of
// w holding other audio, every read gives the same bits. (A whole position
// weights the sample after it by exactly 0, so the audio ahead must be what a
// capture can hold: finite, within full scale.)
TEST (CaptureReads, NeverReachPastTheSampleJustWritten)
{
    struct Case { const char* what; int speed; float depth, shape, slice; };
    const Case cases[] = {
        { "defaults: 1/16", 7, 100.0f, 50.0f, 0.0f },
        { "2 BARS, shape 0", 19, 100.0f, 0.0f, 0.0f },
        { "1/4, shape 100, slice +60", 13, 100.0f, 100.0f, 60.0f },
        { "1/4, depth 30, slice -80", 13, 30.0f, 0.0f, -80.0f },
    };

    for (const auto& c : cases)
    {
        const int length = Spindrel<float>::divisionLength (c.speed, 120.0f, rate);
        const Gesture g (length, rate, c.depth, c.shape, c.slice);
        const Gesture morphedFrom (length, rate, 100.0f - c.depth * 0.5f, 100.0f - c.shape, c.slice);
        const int lastIndex = length - 1;

        // The storage as written, and as it stands while the capture is at w:
        // written up to w, other audio after it (filled in as w moves on).
        juce::Random random (3);
        std::vector<float> written ((size_t) length), ahead ((size_t) length);
        for (auto& v : written)
            v = 2.0f * random.nextFloat() - 1.0f;
        for (auto& v : ahead)
            v = 2.0f * random.nextFloat() - 1.0f;

        float positionsA[Stretch::chunk], positionsB[Stretch::chunk], clean[1], poisoned[1];
        const auto readsTheSame = [&] (const float* position)
        {
            Stretch::read (written.data(), lastIndex, position, 1, clean);
            Stretch::read (ahead.data(), lastIndex, position, 1, poisoned);
            return clean[0] == poisoned[0];
        };

        for (int w0 = 0; w0 < lastIndex; w0 += Stretch::chunk)
        {
            const int m = std::min (Stretch::chunk, lastIndex - w0);

            for (const auto* gesture : { &g, &morphedFrom })
            {
                Stretch::readPositionsA (*gesture, w0, m, positionsA);
                Stretch::readPositionsB (*gesture, w0, m, positionsB);

                for (int k = 0; k < m; ++k)
                {
                    const int w = w0 + k;
                    ahead[(size_t) w] = written[(size_t) w];

                    // Each voice reads its curve in its own half; voice A then
                    // rests where its curve arrived, voice B waits at the start.
                    const float* position = gesture->isFirstHalf (w) ? positionsA + k : positionsB + k;
                    const float rest = gesture->isFirstHalf (w) ? 0.0f : gesture->heldA;
                    ASSERT_TRUE (readsTheSame (position)) << c.what << " at w = " << w << ": read ahead of the write (position "
                                                          << *position << ")";
                    ASSERT_TRUE (readsTheSame (&rest)) << c.what << " at w = " << w << ": the resting voice read ahead (" << rest << ")";

                    // The check itself sees a read half a sample ahead.
                    const float tooFar = (float) w + 0.5f;
                    if (w == length / 3)
                        ASSERT_FALSE (readsTheSame (&tooFar)) << c.what << ": the check missed a read ahead of the write";
                }

                // The other gesture goes over the same stretch with the storage as it was.
                for (int k = 0; k < m && gesture == &g; ++k)
                    ahead[(size_t) (w0 + k)] = 2.0f * random.nextFloat() - 1.0f;
            }
        }

        // Carried on past the end, voice B is held at the last captured sample.
        float positions[Stretch::chunk];
        Stretch::carriedPositions (g.readB (length - 2), 3.0f, 1, (float) (length - 2), Stretch::chunk, positions);
        for (int k = 0; k < Stretch::chunk; ++k)
            ASSERT_LE (positions[k], (float) (length - 2)) << c.what << ": the carried voice ran past the capture";
    }
}

// Property: the ON stage fades the wet signal in and out over 10 ms, and a
// switch during a fade turns it round from the gain it reached: the gain
// never jumps by more than a fade step.
TEST (OnOffStage, ASwitchDuringAFadeTurnsItRoundWithoutAJump)
{
    OnOffStage stage;
    stage.prepare (rate);
    stage.reset (true);

    const std::vector<float> ones ((size_t) fadeLength, 1.0f);
    std::vector<float> gains;

    // On for 200 samples of its fade, then off for the rest, then on again: each
    // stretch limited to the running fade, as the engine runs it.
    for (const auto& [on, samples] : { std::pair { true, 200 }, std::pair { false, 300 }, std::pair { true, 600 } })
    {
        stage.follow (on);
        for (int done = 0; done < samples;)
        {
            const int n = stage.limit (samples - done, on);
            std::vector<float> out ((size_t) n);
            stage.process (ones.data(), out.data(), 0, n, 0, on);
            gains.insert (gains.end(), out.begin(), out.end());
            stage.advance (n, 1, on);
            done += n;
        }
    }

    for (size_t i = 1; i < gains.size(); ++i)
        ASSERT_LE (std::abs (gains[i] - gains[i - 1]), 1.0f / fadeLength + 1.0e-6f) << "the gain jumped at sample " << i;
    EXPECT_EQ (gains.back(), 1.0f) << "switched on for longer than its fade, the stage passes the signal whole";
    EXPECT_EQ (stage.gain (0), 1.0f);

    stage.standAtFullGain();
    EXPECT_EQ (stage.gain (1), 1.0f) << "a stopped transport stands the stage at full gain";
}

// Property: a capture that begins outside the slice window is dry from its
// first sample (there is no effect yet to fade from); an edge crossed while
// the previous edge's fade runs turns it round from where it stands; with one
// channel only the first parity's fades move.
TEST (SliceWindow, EdgesFadeFromWhereTheSignalStands)
{
    SliceWindow window;
    window.prepare (rate);
    window.reset();

    const std::vector<float> dry ((size_t) fadeLength, 0.0f);
    std::vector<float> wet ((size_t) fadeLength);
    const auto run = [&] (bool inWindow, int n, int channels, size_t parity)
    {
        window.cross (inWindow);
        std::fill (wet.begin(), wet.end(), 1.0f); // the effect at 1, the dry signal at 0
        window.apply (dry.data(), wet.data(), 0, n, parity);
        const std::vector<float> heard (wet.begin(), wet.begin() + n);
        window.advance (n, channels);
        return heard;
    };

    const auto outside = run (false, 100, 1, 0);
    EXPECT_EQ (outside.front(), 0.0f) << "a capture that starts outside the window began on the effect";
    EXPECT_FALSE (window.fades());
    EXPECT_TRUE (window.leavesItDry()) << "outside the window from the start, the capture is dry";

    const auto in = run (true, 100, 1, 0);
    EXPECT_EQ (in.front(), 0.0f);
    EXPECT_NEAR (in.back(), 99.0f / fadeLength, 1.0e-6f) << "fading in over 10 ms";

    const auto out = run (false, 1, 1, 0);
    EXPECT_NEAR (out.front(), in.back(), 1.0f / fadeLength + 1.0e-6f) << "the fade out jumped instead of turning round";

    SliceWindow mono;
    mono.prepare (rate);
    mono.reset();
    mono.cross (true);
    mono.advance (100, 1);
    std::fill (wet.begin(), wet.end(), 1.0f);
    mono.apply (dry.data(), wet.data(), 0, 1, 1);
    EXPECT_EQ (wet[0], 0.0f) << "with one channel the second parity's fade moved";
}

// Property: the hand-over fades from voice A to voice B over 10 ms in steps
// of 1/480, stretch by stretch as the engine runs it, and then fades no more;
// with one channel, the second parity's fade stays at its start.
TEST (HandOver, FadesFromVoiceAToVoiceBOverTenMilliseconds)
{
    HandOver handOver;
    handOver.prepare (rate);
    handOver.reset();

    const std::vector<float> voiceA ((size_t) fadeLength, 1.0f), voiceB ((size_t) fadeLength, 0.0f);
    std::vector<float> out ((size_t) fadeLength), heard;

    for (int done = 0; handOver.fades();)
    {
        const int n = handOver.limit (100);
        handOver.blend (voiceA.data(), voiceB.data(), 0, n, 0, out.data());
        heard.insert (heard.end(), out.begin(), out.begin() + n);
        handOver.advance (n, 1);
        done += n;
    }

    ASSERT_EQ ((int) heard.size(), fadeLength) << "the hand-over is 10 ms long";
    for (int k = 0; k < fadeLength; ++k)
        ASSERT_NEAR (heard[(size_t) k], 1.0f - (float) k / fadeLength, 1.0e-6f) << "hand-over sample " << k;
    EXPECT_EQ (handOver.samplesFaded (0), fadeLength);
    EXPECT_EQ (handOver.samplesFaded (1), 0) << "with one channel the second parity's fade moved";
}

// Property: voice B carried on past the capture's end moves on at the speed
// it had reached and is held at the last captured sample; landing at a stop
// fades from what was heard at the ON stage's gain.
TEST (Landing, CarriesVoiceBOnAndLandsAStopFromWhatWasHeard)
{
    Landing landing;
    landing.prepare (rate);
    landing.forget();

    landing.landOnVoiceB (100.0f, 2.0f);
    ASSERT_TRUE (landing.carriesVoiceB());
    float positions[8];
    landing.carriedPositions (0, 1000.0f, 8, positions);
    for (int k = 1; k < 8; ++k)
        EXPECT_FLOAT_EQ (positions[k] - positions[k - 1], 2.0f) << "the carried voice changed speed at " << k;
    landing.carriedPositions (0, 104.0f, 8, positions);
    EXPECT_EQ (positions[7], 104.0f) << "the carried voice ran past the last captured sample";

    landing.hear (0, 0.5f);
    landing.hear (1, -0.5f);
    landing.landAtStop (0.5f, 1.0f);
    EXPECT_FALSE (landing.carriesVoiceB());
    EXPECT_EQ (landing.heldValue (0), 0.25f);
    EXPECT_EQ (landing.heldValue (1), -0.5f);
    EXPECT_FALSE (landing.isEffectHeard()) << "after a stop the dry signal is what is heard";
}

// Property: the landing fades from the last value heard, only when that came
// from the effect; once its fade has run, one more sample ends it.
TEST (Landing, LandsOnlyWhatTheEffectGaveAndEndsAfterItsFade)
{
    Landing landing;
    landing.prepare (rate);
    landing.forget();

    landing.hear (0, 0.8f);
    landing.landIfTheEffectIsHeard();
    EXPECT_FALSE (landing.isRunning()) << "landed the dry signal";

    landing.setEffectHeard (true);
    landing.landIfTheEffectIsHeard();
    ASSERT_TRUE (landing.isRunning());
    EXPECT_EQ (landing.heldValue (0), 0.8f);

    std::vector<float> wet (Stretch::chunk, 0.0f);
    landing.fadeFromHeld (wet.data(), 0, Stretch::chunk, 0);
    EXPECT_EQ (wet[0], 0.8f) << "the landing starts from the value heard";

    int samples = 0;
    while (landing.isRunning() && samples < 10 * fadeLength)
    {
        const int n = landing.limit (fadeLength);
        landing.advance (n, 2);
        landing.endWhenFaded();
        samples += n;
    }
    EXPECT_FALSE (landing.isRunning());
    EXPECT_EQ (samples, fadeLength + 1) << "the fade and the sample that ends it";
}
} // namespace
