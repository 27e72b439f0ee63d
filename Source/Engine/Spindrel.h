#pragma once

#include "CrossFader.h"
#include "CycleClock.h"
#include "Gesture.h"
#include "NoteDivisions.h"
#include "CurveMorph.h"
#include "ParameterRamp.h"
#include "PositionAccuracy.h"
#include "RelaxedAtomic.h"
#include "Stretch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

// The turntable engine. Once per cycle (the refresh division) it captures a
// stretch of the driven input (the speed division) and plays it back through
// two voices: voice A brakes the live signal to a stop over the first half of
// the capture, voice B spins the start of the capture back up over the second
// half. Everything here runs on the audio thread, except prepare().
//
// The class below is the engine's face and its state; what each part does is
// in the file named beside it, included at the end of this one.
template <typename SampleType>
class Spindrel
{
public:
    //==============================================================================
    // Tempo limits. Hosts have been seen reporting 0, negative and absurd tempos;
    // anything outside this range is held at its edge, which bounds the capture
    // buffer (2 BARS at 20 BPM) and keeps every cycle at least a few samples long.
    static constexpr float minimumBpm = 20.0f;
    static constexpr float maximumBpm = 999.0f;
    static constexpr float fallbackBpm = 120.0f;

    // No capture row ever grows past this many samples (about 64 MB per channel),
    // whatever sample rate a host asks for. A longer division keeps the old length.
    static constexpr int maximumCaptureLength = 1 << 24;

    // Rates above this are held here: no interface runs faster, and at absurd
    // rates the fade and hand-over lengths would overflow their integers.
    static constexpr double maximumSampleRate = 768000.0;

    // prepare() reserves capture storage for the longest division at the
    // slowest tempo the engine plays (24 s per channel, or the longest capture
    // there is, whichever is shorter), so no speed or tempo change ever
    // allocates on the audio thread.
    static constexpr float reservedDownToBpm = minimumBpm;

    //==============================================================================
    float sampleRate = 44100.0f;
    int numChannels = 0;
    float bpm = 120.0f;

    // Parameter fields: the processor copies the parameters' values into them
    // at the start of every block, on the audio thread. Relaxed atomics, so
    // that whoever else sets them (a test, a tool) needs no lock either.
    RelaxedAtomic<bool> isOn { true };
    RelaxedAtomic<int> speedIndex { Parameters::defaultSpeedIndex };
    RelaxedAtomic<int> refreshIndex { Parameters::defaultRefreshIndex };
    RelaxedAtomic<float> depth { 100.0f };
    RelaxedAtomic<float> shape { 0.5f };
    RelaxedAtomic<float> offset { 0.0f };
    RelaxedAtomic<float> slice { 0.0f };
    RelaxedAtomic<float> inputGainDb { 0.0f };
    RelaxedAtomic<float> mix { 100.0f };
    RelaxedAtomic<float> outputGainDb { 0.0f };

    juce::AudioBuffer<SampleType> mainDelayBuffer;
    int writeIndex = 0;
    int refreshLength = 0;
    int refreshCounter = 0;
    int offsetCounter = 0;

    using FaderPair = std::array<CrossFader, 2>;
    FaderPair voiceFaders, sliceInFaders, sliceOutFaders, onFaders, offFaders, landingFaders;

    std::array<float, Parameters::numNoteDivisions> noteDivisionFactors {};

    //==============================================================================
    Spindrel()
    {
        for (size_t i = 0; i < noteDivisionFactors.size(); ++i)
            noteDivisionFactors[i] = (float) Parameters::noteDivisions[i].beats;
    }

    // Sizes the capture storage for this rate and channel count and starts
    // from the dry signal. The one call that may allocate. (SpindrelStorage.h)
    void prepare (double newSampleRate, int newNumChannels);

    // A division's length in samples at the engine's tempo and rate; zero when
    // that is not a usable length. (SpindrelStorage.h)
    int lengthInSamples (int divisionIndex) const noexcept;

    // A block with the transport stopped, then its samples: the driven input,
    // with whatever was heard at the stop landing on it. (SpindrelStopped.h)
    void processStopped (float hostBpm, int hostBpmTimes100);
    void processStoppedSlice (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples);

    // A playing block: first the host's position, when it gives one, to keep
    // the cycles on its bar grid, then the block's samples. (SpindrelCycle.h)
    void followHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100, int numSamples,
                         PositionAccuracy accuracy = PositionAccuracy::asGiven);
    void processPlaying (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples,
                         double hostBpm, int hostBpmTimes100);

    // True while a re-alignment has the rest of a cycle play dry, waiting for
    // the grid's next boundary.
    bool isWaitingForTheGrid() const noexcept { return dryUntilCycleEnd; }

    // Samples per channel the capture storage holds without growing.
    int reservedCaptureLength() const noexcept { return capturePerChannelCapacity; }

    // Starts the next cycle now (SpindrelCycle.h) and sizes its capture
    // (SpindrelStorage.h); follows the host's tempo, true when it changed.
    void _startNewCycle();
    void _resetMainDelayBuffer();
    bool _followTempo (float hostBpm, int hostBpmTimes100) noexcept;

    // Cubic soft clip: slope 1.5 at zero, flat at full scale. NaN becomes silence
    // so that one bad input sample cannot poison the capture. Written without
    // a branch, so whole buffers of it run several samples at a time.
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

    static float decibelsToGain (float decibels) noexcept
    {
        return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }


private:
    struct BlockParameters
    {
        bool isOn;
        float depth, shape, offset, slice;
    };

    enum class Landing { none, onVoiceB, fromHeldValue };
    enum class SliceSide { beforeCapture, inside, outside };

    // SpindrelCycle.h: the cycle's plan, a block cut into stretches of one phase.
    void _alignToHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100);
    void _retargetCycleEnd() noexcept { refreshLength = refreshCounter + cycleClock.samplesToCycleEnd(); }
    double _cycleQuarters() const noexcept;
    int _runStretch (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int start, int available,
                     const BlockParameters& p, double hostBpm, int hostBpmTimes100);
    int _offsetWaitLeft (float offsetPercent) const noexcept;
    template <typename Predicate>
    static int _firstWhere (int from, int to, Predicate&& holds) noexcept;

    // SpindrelCapture.h: the capture, read back by the two voices.
    int _captureAndReplay (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p);
    void _crossSliceEdge (bool inWindow) noexcept;
    void _shapeEffect (const float* voiceA, const float* voiceB, bool fromA, bool voiceFades, bool inWindow, bool sliceFades,
                       const float* dry, int k0, int n, size_t parity, float* wet) const noexcept;

    // SpindrelPassThrough.h: the dry stretches and the ON switch's stage.
    int _passThrough (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p);
    static int _limitToRamp (int n, const CrossFader& fader) noexcept;
    int _limitToOnOffRamp (int n, bool on) const noexcept { return _limitToRamp (n, on ? onFaders[0] : offFaders[0]); }
    void _onOffStage (const float* in, float* out, int n, int ch, bool on) const noexcept;
    void _onOffStageAt (const float* in, float* out, int k0, int n, int ch, bool on) const noexcept;
    void _advanceOnOff (int n, int channels, bool on) noexcept;
    float _onOffGain (size_t parity) const noexcept;
    void _standOnOffAtFullGain() noexcept;

    // A stretch of a fade always runs to its end or stays past it, so each
    // sample of the stretch either fades or gives the target.
    static Stretch::Ramp _rampOf (const CrossFader& fader) noexcept { return { fader.counter, fader.length() }; }

    // SpindrelLanding.h: the 10 ms landing from the effect to what follows it.
    int _passThroughLanding (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p);
    void _landIfTheEffectIsHeard();
    void _landOnVoiceB (int length, const BlockParameters& p);
    void _beginLanding (Landing from);
    void _endLandingWhenFaded() noexcept;
    void _forgetLanding() noexcept;

    // Past the slice window's fade out, the capture gives the dry signal itself.
    bool _sliceLeavesItDry (const Gesture& g, int w) const noexcept { return ! g.inSliceWindow (w) && sliceOutFaders[0].isFinished; }

    // SpindrelStorage.h: capture storage reserved once, reused after.
    void _reserveCaptureStorage();
    void _resizeCapture (int channels, int length);

    //==============================================================================
    int capturePerChannelCapacity = 0;

    // The landing fade: what it fades from, and whether the wet signal last
    // heard came from the effect (so that a cycle start must land it).
    Landing landing = Landing::none;
    std::array<float, 2> lastWet {}, landingFrom {};
    float carriedReadB = 0.0f, carriedSpeedB = 0.0f;
    bool carriedSliceWindow = true;
    int samplesSinceLanding = 0;
    bool wetIsEffect = false, tailHasBegun = false;

    // Depth and shape as the voices follow them: a change cross-fades.
    CurveMorph curves;

    // Which side of the slice window the capture is on, for the fades at its edges.
    SliceSide sliceSide = SliceSide::beforeCapture;

    // The ON switch as the last playing block heard it, so that a switch back
    // during its fade turns the fade round.
    bool onOffWasOn = true;

    // Whether anything played since preparation or the last stopped block: a
    // stop lands only what a playing block gave.
    bool playedSinceStop = false;

    // Where the cycles fall on the song's timeline. A cycle that re-alignment
    // started part-way plays dry to its end.
    CycleClock cycleClock;
    bool dryUntilCycleEnd = false;

    // The last re-alignment took a position the host had rounded, and where on
    // the timeline it started, until the first exact position settles it.
    bool startedOnRoundedPosition = false;
    double roundedStart = 0.0;
};

#include "SpindrelStorage.h"
#include "SpindrelCycle.h"
#include "SpindrelCapture.h"
#include "SpindrelPassThrough.h"
#include "SpindrelLanding.h"
#include "SpindrelStopped.h"
