#pragma once

#include "CaptureBuffer.h"
#include "CurveMorph.h"
#include "CycleClock.h"
#include "HandOver.h"
#include "Landing.h"
#include "NoteDivisions.h"
#include "OnOffStage.h"
#include "PositionAccuracy.h"
#include "RelaxedAtomic.h"
#include "SliceWindow.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

// The turntable engine. Once per cycle (the refresh division) it captures a
// stretch of the driven input (the speed division) and plays it back through
// two voices: voice A brakes the live signal to a stop over the first half of
// the capture, voice B spins the start of the capture back up over the second
// half. Everything here runs on the audio thread, except prepare().
//
// The engine composes its parts: where the cycles fall (CycleClock), the
// capture (CaptureBuffer), the voices' curves and their changes (Gesture,
// CurveMorph), the hand-over between the voices (HandOver), the slice window
// (SliceWindow), the landing when the effect stops (Landing) and the ON
// switch's stage (OnOffStage). Spindrel.cpp decides the phase of each stretch
// of samples; the parts run it.
template <typename SampleType>
class Spindrel
{
public:
    // Hosts have been seen reporting 0, negative and absurd tempos; anything
    // outside this range is held at its edge, which bounds the capture (2 BARS
    // at 20 BPM) and keeps every cycle at least a few samples long.
    static constexpr float minimumBpm = 20.0f, maximumBpm = 999.0f;
    static constexpr int maximumCaptureLength = CaptureBuffer::maximumLength;

    // Rates above this are held here: no interface runs faster, and at absurd
    // rates the fade and hand-over lengths would overflow their integers.
    static constexpr double maximumSampleRate = 768000.0;

    // prepare() reserves capture storage for the longest division at this
    // tempo, so that no speed or tempo change ever allocates on the audio thread.
    static constexpr float reservedDownToBpm = minimumBpm;

    // The parameters: the processor copies their values in at the start of
    // every block. Relaxed atomics, so whoever else sets them needs no lock.
    RelaxedAtomic<bool> isOn { true };
    RelaxedAtomic<int> speedIndex { Parameters::defaultSpeedIndex }, refreshIndex { Parameters::defaultRefreshIndex };
    RelaxedAtomic<float> depth { 100.0f }, shape { 0.5f }, offset { 0.0f }, slice { 0.0f };
    RelaxedAtomic<float> inputGainDb { 0.0f }, mix { 100.0f }, outputGainDb { 0.0f };

    // Sizes the capture for this rate and channel count and starts from the
    // dry signal. The one call that may allocate.
    void prepare (double sampleRate, int numChannels);

    // A block with the transport stopped, then its samples: the driven input,
    // with whatever was heard at the stop landing on it.
    void processStopped (float hostBpm, int hostBpmTimes100);
    void processStoppedSlice (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples);

    // A playing block: first the host's position, when it gives one, to keep
    // the cycles on its bar grid, then the block's samples.
    void followHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100, int numSamples,
                         PositionAccuracy accuracy = PositionAccuracy::asGiven);
    void processPlaying (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples,
                         double hostBpm, int hostBpmTimes100);

    // What the engine stands at, for those who show or check it.
    float sampleRate() const noexcept { return rate; }
    float bpm() const noexcept { return tempo; }
    int lengthInSamples (int divisionIndex) const noexcept { return divisionLength (divisionIndex, tempo, rate); }
    int cycleLength() const noexcept { return refreshLength; }
    int samplesIntoCycle() const noexcept { return refreshCounter; }
    bool isWaitingForTheGrid() const noexcept { return dryUntilCycleEnd; } // a re-aligned cycle's dry remainder
    const CaptureBuffer& capture() const noexcept { return captured; }
    int reservedCaptureLength() const noexcept { return captured.reserved(); }
    const HandOver& handOver() const noexcept { return voices; }
    const OnOffStage& onOffStage() const noexcept { return onOff; }

    // A division's length in samples at a tempo and rate; 0 when that is no usable length.
    static int divisionLength (int divisionIndex, float bpm, float sampleRate) noexcept;

    // Cubic soft clip: slope 1.5 at zero, flat at full scale; NaN becomes
    // silence, so one bad input sample cannot poison the capture. Inline and
    // without a branch, so the chain's loops over whole buffers run several
    // samples of it at a time.
    static float softClip (float v) noexcept
    {
        v = v == v ? v : 0.0f;
        v = v < -1.0f ? -1.0f : v; // each of these is one min or max instruction
        v = v > 1.0f ? 1.0f : v;
        const double x = (double) v;
        auto z = (float) (1.5 * x - 0.5 * x * x * x);
        z = z < -1.0f ? -1.0f : z;
        return z > 1.0f ? 1.0f : z;
    }
    static float decibelsToGain (float decibels) noexcept { return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f; }

private:
    struct BlockParameters
    {
        bool isOn;
        float depth, shape, offset, slice;
    };

    void startNewCycle();
    bool followTempo (float hostBpm, int hostBpmTimes100) noexcept;
    void alignToHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100);
    void retargetCycleEnd() noexcept { refreshLength = refreshCounter + cycleClock.samplesToCycleEnd(); }
    double cycleQuarters() const noexcept;
    int offsetWaitLeft (float offsetPercent) const noexcept;

    // One stretch of samples in one phase of the cycle, and the phases' runners.
    int runStretch (juce::AudioBuffer<SampleType>& working, int channels, int start, int available,
                    const BlockParameters& block, double hostBpm, int hostBpmTimes100);
    int captureAndReplay (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p);
    int passThrough (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p);
    int passThroughLanding (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p);
    void landOnVoiceB (int length, const BlockParameters& p);
    void shapeEffect (const float* voiceA, const float* voiceB, bool fromA, bool voiceFades, const float* dry,
                      int k0, int n, size_t parity, float* wet) const noexcept;

    float rate = 44100.0f, tempo = 120.0f;
    int numChannels = 0;

    CycleClock cycleClock;
    int refreshLength = 0, refreshCounter = 0, offsetCounter = 0;
    bool tailHasBegun = false, dryUntilCycleEnd = false;
    bool playedSinceStop = false; // a stop lands only what a playing block gave

    // The last re-alignment took a position the host had rounded, and where on
    // the timeline it started, until the first exact position settles it.
    bool startedOnRoundedPosition = false;
    double roundedStart = 0.0;

    CaptureBuffer captured;
    CurveMorph curves;
    HandOver voices;
    SliceWindow sliceWindow;
    Landing landing;
    OnOffStage onOff;
};

extern template class Spindrel<float>;
