#pragma once

#include "CrossFader.h"
#include "CycleClock.h"
#include "Gesture.h"
#include "Parameters.h"
#include "RelaxedAtomic.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <limits>
#include <new>

// A kept copy of the turntable engine as it was written first: the plain
// per-sample step, every parameter read at every sample, every fade a
// CrossFader call. The engine the plug-in runs is organised for speed; it must
// sound the same as this one (the golden-render tests compare the two), so
// this copy changes only when the sound is meant to change.
//
// The turntable engine. Once per cycle (the refresh division) it captures a
// stretch of the driven input (the speed division) and plays it back through
// two voices: voice A brakes the live signal to a stop over the first half of
// the capture, voice B spins the start of the capture back up over the second
// half. Everything here runs on the audio thread, except prepare() and the
// parameter fields, which other threads write.
template <typename SampleType>
class ReferenceSpindrel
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

    // prepare() reserves capture storage for the longest division down to this
    // tempo, so speed and tempo changes above it never allocate on the audio thread.
    static constexpr float reservedDownToBpm = 60.0f;

    //==============================================================================
    float sampleRate = 44100.0f;
    int numChannels = 0;
    float bpm = 120.0f;

    // Parameter fields, written by the processor from any thread.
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
    ReferenceSpindrel()
    {
        for (size_t i = 0; i < noteDivisionFactors.size(); ++i)
            noteDivisionFactors[i] = (float) Parameters::noteDivisions[i].beats;
    }

    void prepare (double newSampleRate, int newNumChannels)
    {
        sampleRate = (float) newSampleRate;
        numChannels = newNumChannels;

        for (auto* pair : { &voiceFaders, &sliceInFaders, &sliceOutFaders, &onFaders, &offFaders, &landingFaders })
            for (auto& fader : *pair)
                fader.sampleRate = sampleRate;

        _reserveCaptureStorage();
        cycleClock.prepare (newSampleRate);
        _startNewCycle();
        _forgetLanding();

        for (auto* pair : { &onFaders, &offFaders })
            for (auto& fader : *pair)
                fader.reset();

        onOffWasOn = isOn;
        playedSinceStop = false;

        CrossFader tenMilliseconds;
        tenMilliseconds.sampleRate = sampleRate;
        curveFadeLength = tenMilliseconds.length();
        curvesTaken = false;
    }

    //==============================================================================
    // A division's length in samples at the engine's tempo and rate, evaluated
    // left to right in single precision and truncated. Zero when the result is
    // not a usable length.
    int lengthInSamples (int divisionIndex) const noexcept
    {
        const float beats = noteDivisionFactors[(size_t) juce::jlimit (0, Parameters::numNoteDivisions - 1, divisionIndex)];
        const float length = 60.0f / bpm * beats * sampleRate;
        return (length >= 0.0f && length < (float) std::numeric_limits<int>::max()) ? (int) length : 0;
    }

    void _resetMainDelayBuffer()
    {
        if (numChannels > 0)
        {
            const int length = lengthInSamples (speedIndex);

            if (length > 0 && length <= maximumCaptureLength)
            {
                mainDelayBuffer.clear();
                _resizeCapture (numChannels, length);
            }
        }

        mainDelayBuffer.clear();
        writeIndex = 0;
    }

    void _startNewCycle()
    {
        _resetMainDelayBuffer();
        refreshLength = cycleClock.isRunning() ? cycleClock.startCycle (_cycleQuarters()) : lengthInSamples (refreshIndex);
        refreshCounter = 0;
        offsetCounter = 0;
        tailHasBegun = false;
        captureSeenWindow = captureSeenDry = false;
        wasInWindow = false;
        dryUntilCycleEnd = false;

        for (auto* pair : { &voiceFaders, &sliceInFaders, &sliceOutFaders })
            for (auto& fader : *pair)
                fader.reset();
    }

    // Follows the host tempo, ignoring moves of less than a hundredth of a BPM.
    // Returns true when the tempo changed.
    bool _followTempo (float hostBpm, int hostBpmTimes100) noexcept
    {
        if ((int) (bpm * 100.0f) == hostBpmTimes100)
            return false;

        bpm = hostBpm;
        return true;
    }

    // A block with the transport stopped: the cycle restarts, and it restarts
    // at the host's tempo, so the first cycle that plays lands on the grid.
    void processStopped (float hostBpm, int hostBpmTimes100)
    {
        _followTempo (hostBpm, hostBpmTimes100);
        cycleClock.forget();
        curvesTaken = false; // nothing plays while stopped, so the next values are taken at once

        float gain[2];
        for (size_t parity = 0; parity < 2; ++parity)
        {
            const auto& fader = onOffWasOn ? onFaders[parity] : offFaders[parity];
            const float t = fader.isFinished ? 1.0f : (float) juce::jmax (0, fader.counter - 1) / (float) juce::jmax (1, fader.length());
            gain[parity] = onOffWasOn ? t : 1.0f - t;
        }

        if (playedSinceStop && (wetIsEffect || gain[0] < 1.0f))
        {
            for (size_t parity = 0; parity < 2; ++parity)
                landingFrom[parity] = lastWet[parity] * gain[parity];

            _beginLanding (Landing::fromHeldValue);
            wetIsEffect = false;
        }

        playedSinceStop = false;
        onOffWasOn = true;
        for (size_t parity = 0; parity < 2; ++parity)
        {
            onFaders[parity].startFrom (onFaders[parity].length());
            onFaders[parity].isFinished = true;
            offFaders[parity].reset();
        }

        _startNewCycle();
    }

    void processStoppedSlice (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples)
    {
        for (int i = 0; i < numSamples && landing != Landing::none; ++i)
        {
            for (int ch = 0; ch < numWorkingChannels; ++ch)
            {
                auto* sample = working.getWritePointer (ch) + i;
                *sample = (SampleType) _land (landingFrom[(size_t) (ch % 2)], (float) *sample, ch);
            }

            _endLandingWhenFaded();
        }
    }

    //==============================================================================
    // Keeps the cycles on the host's bar grid. Called before a playing block
    // whose first sample lies at ppqPosition quarter notes from the project
    // start, at a tempo of hostBpm. Cycle boundaries lie on whole multiples of
    // the refresh division's length in quarter notes, counted from position 0.
    //
    // The engine re-aligns only at the first playing block with a position
    // after preparation or a stopped block, and where the position jumps (a
    // loop, a locate): the clock judges that from the samples played since
    // the host's last position and the length of the block it came with. Between
    // re-alignments it counts samples, so a tempo change still waits for the
    // next cycle.
    void followHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100, int numSamples)
    {
        switch (cycleClock.followHost (ppqPosition, hostBpm, numSamples))
        {
            case CycleClock::HostPosition::jumped: _alignToHostGrid (ppqPosition, hostBpm, hostBpmTimes100); break;
            case CycleClock::HostPosition::moved: refreshLength = refreshCounter + cycleClock.samplesToCycleEnd(); break;
            case CycleClock::HostPosition::agrees: break;
        }
    }

    // Runs the per-sample step over samples [0, numSamples) of the working
    // buffer, whose first numWorkingChannels channels hold the driven input
    // and receive the wet signal. Channels without a capture row keep the
    // driven input.
    void processPlaying (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples,
                         double hostBpm, int hostBpmTimes100)
    {
        if (! cycleClock.isRunning())
        {
            cycleClock.start (0.0, hostBpm);
            refreshLength = cycleClock.startCycle (_cycleQuarters());
        }
        else if (cycleClock.followTempo (hostBpm))
        {
            refreshLength = refreshCounter + cycleClock.samplesToCycleEnd();
        }

        for (int i = 0; i < numSamples; ++i)
            _processSample (working, numWorkingChannels, i, hostBpm, hostBpmTimes100);
    }

    // True while a re-alignment has the rest of a cycle play dry, waiting for
    // the grid's next boundary.
    bool isWaitingForTheGrid() const noexcept { return dryUntilCycleEnd; }

    //==============================================================================
    // Cubic soft clip: slope 1.5 at zero, flat at full scale. NaN becomes silence
    // so that one bad input sample cannot poison the capture.
    static float softClip (float v) noexcept
    {
        if (std::isnan (v))
            return 0.0f;

        const double x = (double) juce::jlimit (-1.0f, 1.0f, v);
        const auto z = (float) (1.5 * x - 0.5 * x * x * x);
        return juce::jlimit (-1.0f, 1.0f, z);
    }

    static float decibelsToGain (float decibels) noexcept
    {
        return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
    }

private:
    //==============================================================================
    //==============================================================================
    void _alignToHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100)
    {
        _followTempo ((float) hostBpm, hostBpmTimes100);
        _landIfTheEffectIsHeard();

        cycleClock.start (ppqPosition, hostBpm);
        const bool onBoundary = cycleClock.snapToBoundary (_cycleQuarters());

        _startNewCycle();
        dryUntilCycleEnd = ! onBoundary;
    }

    double _cycleQuarters() const noexcept
    {
        return Parameters::noteDivisions[(size_t) juce::jlimit (0, Parameters::numNoteDivisions - 1, (int) refreshIndex)].beats;
    }

    void _processSample (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int i,
                         double hostBpm, int hostBpmTimes100)
    {
        _followCurves();

        playedSinceStop = true;

        if (isOn != onOffWasOn)
        {
            onOffWasOn = isOn;
            for (size_t parity = 0; parity < 2; ++parity)
                (onOffWasOn ? onFaders : offFaders)[parity].turnRoundFrom ((onOffWasOn ? offFaders : onFaders)[parity]);
        }

        if (refreshCounter >= refreshLength)
        {
            _landIfTheEffectIsHeard();
            _startNewCycle();
        }

        // A new tempo normally waits for the next cycle; a cycle that has not run
        // a sample yet is simply restarted at the new tempo.
        if (_followTempo ((float) hostBpm, hostBpmTimes100) && refreshCounter == 0)
            _startNewCycle();

        const int length = mainDelayBuffer.getNumSamples();
        const int capturedChannels = juce::jmin (numWorkingChannels, mainDelayBuffer.getNumChannels());

        if (dryUntilCycleEnd)
        {
            _passThrough (working, capturedChannels, i);
        }
        else if (writeIndex == 0 && offset / 100.0f * (float) (refreshLength - 1) > (float) offsetCounter) // Offset places a capture not yet begun
        {
            ++offsetCounter;
            _passThrough (working, capturedChannels, i);
        }
        else if (writeIndex >= length - 1)
        {
            if (writeIndex > 0 && ! tailHasBegun)
                _landOnVoiceB (length);

            tailHasBegun = true;
            _passThrough (working, capturedChannels, i);
        }
        else
        {
            const Gesture gesture (length, sampleRate, heardDepth, heardShape, slice);
            _sliceEdge (gesture.inSliceWindow (writeIndex));

            for (int ch = 0; ch < capturedChannels; ++ch)
                _captureAndReplay (working, ch, i, gesture);

            ++writeIndex;
            _endLandingWhenFaded();
            wetIsEffect = landing != Landing::none || ! _sliceLeavesItDry (gesture, writeIndex - 1);
        }

        ++refreshCounter;
        cycleClock.advance (1);
        if (curveFadeDone < curveFadeLength)
            ++curveFadeDone;
    }

    // Depth and shape: a new value is not jumped to. For 10 ms the voices
    // read with the old values fade out while those read with the new ones
    // fade in; another new value waits until that fade has run.
    void _followCurves()
    {
        if (! curvesTaken)
        {
            curvesTaken = true;
            heardDepth = earlierDepth = depth;
            heardShape = earlierShape = shape;
            curveFadeDone = curveFadeLength;
            return;
        }

        if (curveFadeDone >= curveFadeLength && (depth != heardDepth || shape != heardShape))
        {
            earlierDepth = heardDepth;
            earlierShape = heardShape;
            heardDepth = depth;
            heardShape = shape;
            curveFadeDone = 0;
        }
    }

    // A voice read with the current depth and shape, blended with the same
    // voice read with the earlier ones while the fade between them runs.
    float _blendCurves (float earlier, float now) const noexcept
    {
        if (curveFadeDone >= curveFadeLength)
            return now;

        const float t = (float) curveFadeDone / (float) curveFadeLength;
        return (1.0f - t) * earlier + t * now;
    }

    void _passThrough (juce::AudioBuffer<SampleType>& working, int channels, int i)
    {
        if (landing == Landing::none)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* sample = working.getWritePointer (ch) + i;
                lastWet[(size_t) (ch % 2)] = (float) *sample;
                *sample = (SampleType) _onOff ((float) *sample, ch);
            }

            wetIsEffect = false;
            return;
        }

        const int length = mainDelayBuffer.getNumSamples();
        const Gesture gesture (length, sampleRate, heardDepth, heardShape, slice);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* sample = working.getWritePointer (ch) + i;
            const float x = (float) *sample;
            const float effect = landing == Landing::onVoiceB ? _carriedEffect (ch, x, gesture) : landingFrom[(size_t) (ch % 2)];
            *sample = (SampleType) _onOff (_land (effect, x, ch), ch);
        }

        ++samplesSinceLanding;
        _endLandingWhenFaded();
        wetIsEffect = landing != Landing::none;
    }

    void _captureAndReplay (juce::AudioBuffer<SampleType>& working, int ch, int i, const Gesture& g)
    {
        auto* out = working.getWritePointer (ch) + i;
        auto* buf = mainDelayBuffer.getWritePointer (ch);
        const float x = (float) *out;
        const int w = writeIndex;
        const size_t parity = (size_t) (ch % 2);

        buf[w] = (SampleType) x;

        const Gesture earlier (g.length, sampleRate, earlierDepth, earlierShape, slice);
        const float voiceA = _blendCurves (_read (buf, g.length, earlier.readA (w)), _read (buf, g.length, g.readA (w)));
        const float voiceB = _blendCurves (_read (buf, g.length, earlier.readB (w)), _read (buf, g.length, g.readB (w)));

        const float handOver = g.handsOver (w) ? voiceFaders[parity].process (voiceA, voiceB) : voiceA;
        const float saturated = std::tanh (saturationDrive * handOver);

        const float shaped = g.inSliceWindow (w) ? sliceInFaders[parity].process (x, saturated)
                                                 : sliceOutFaders[parity].process (saturated, x);

        const float wet = landing == Landing::none ? shaped : _land (landingFrom[parity], shaped, ch);
        lastWet[parity] = wet;
        *out = (SampleType) _onOff (wet, ch);
    }

    // Every change between dry and effect inside the capture is a 10 ms fade.
    // The capture begins dry; a first sample outside the window keeps it dry,
    // and each later crossing of the window's edge fades from wherever the
    // previous fade had got to.
    void _sliceEdge (bool inWindow)
    {
        const bool first = ! captureSeenWindow && ! captureSeenDry;
        const bool crossed = ! first && inWindow != wasInWindow;
        (inWindow ? captureSeenWindow : captureSeenDry) = true;
        wasInWindow = inWindow;

        for (size_t parity = 0; parity < 2; ++parity)
        {
            if (first && ! inWindow)
            {
                sliceOutFaders[parity].counter = sliceOutFaders[parity].length();
                sliceOutFaders[parity].isFinished = true;
            }
            else if (crossed)
            {
                auto& starting = inWindow ? sliceInFaders[parity] : sliceOutFaders[parity];
                const auto& running = inWindow ? sliceOutFaders[parity] : sliceInFaders[parity];
                const bool partway = running.counter > 0 && ! running.isFinished;
                starting.counter = partway ? juce::jmax (0, running.length() - running.counter + 1) : 0;
                starting.isFinished = false;
            }
        }
    }

    //==============================================================================
    // The gesture lands without a click. Where the wet signal leaves the
    // capture, it fades over 10 ms from the effect to what follows, instead of
    // jumping: at the end of the capture from voice B carrying on at the speed
    // it had reached (the captured audio is still there to read), and where a
    // new cycle cuts a gesture short (its buffer just cleared) from the last
    // effect value, held.
    enum class Landing { none, onVoiceB, fromHeldValue };

    void _landIfTheEffectIsHeard()
    {
        if (! wetIsEffect)
            return;

        landingFrom = lastWet;
        _beginLanding (Landing::fromHeldValue);
    }

    void _landOnVoiceB (int length)
    {
        const Gesture gesture (length, sampleRate, heardDepth, heardShape, slice);
        const int last = length - 2; // the last captured position

        if (_sliceLeavesItDry (gesture, last))
            return; // the slice window has already faded the effect out: nothing to land
        carriedReadB = gesture.readB (last);
        carriedSpeedB = last > 0 ? carriedReadB - gesture.readB (last - 1) : 0.0f;
        carriedSliceWindow = gesture.inSliceWindow (last);
        _beginLanding (Landing::onVoiceB);
    }

    // Past the slice window's fade out, the capture gives the dry signal itself.
    bool _sliceLeavesItDry (const Gesture& g, int w) const noexcept { return ! g.inSliceWindow (w) && sliceOutFaders[0].isFinished; }

    void _beginLanding (Landing from)
    {
        landing = from;
        samplesSinceLanding = 0;

        for (auto& fader : landingFaders)
            fader.reset();
    }

    float _land (float effect, float next, int ch) noexcept
    {
        const float wet = landingFaders[(size_t) (ch % 2)].process (effect, next);
        lastWet[(size_t) (ch % 2)] = wet;
        return wet;
    }

    // Every channel's fader runs in step, so the first one says when all are done.
    void _endLandingWhenFaded() noexcept
    {
        if (landing != Landing::none && landingFaders[0].isFinished)
            landing = Landing::none;
    }

    // Stopping the transport or preparing again starts from the dry signal.
    void _forgetLanding() noexcept
    {
        landing = Landing::none;
        wetIsEffect = false;
        lastWet = {};
    }

    // The effect as it would have gone on past the end of the capture: voice B
    // keeps its last speed (held at the last captured sample rather than
    // running into the unwritten end), voice A stays where it rests, and the
    // hand-over and the slice window carry on as they stood.
    float _carriedEffect (int ch, float x, const Gesture& g)
    {
        const auto* buf = mainDelayBuffer.getReadPointer (ch);
        const size_t parity = (size_t) (ch % 2);
        const int last = g.length - 2;

        const float readB = juce::jlimit (0.0f, (float) juce::jmax (0, last),
                                          carriedReadB + carriedSpeedB * (float) (samplesSinceLanding + 1));
        const float voiceA = _read (buf, g.length, g.heldA);
        const float voiceB = _read (buf, g.length, readB);
        const float saturated = std::tanh (saturationDrive * voiceFaders[parity].process (voiceA, voiceB));

        return carriedSliceWindow ? sliceInFaders[parity].process (x, saturated)
                                  : sliceOutFaders[parity].process (saturated, x);
    }

    // Linear interpolation; an integral position reads that sample exactly.
    static float _read (const SampleType* buf, int length, float r) noexcept
    {
        const float n = (float) length;

        if (r >= n)
            r -= n;

        if (! (r >= 0.0f)) // also catches NaN
            r = 0.0f;

        int i0 = (int) std::floor (r);
        int i1 = (int) std::ceil (r);

        if (i0 >= length) i0 -= length;
        if (i1 >= length) i1 -= length;

        i0 = juce::jlimit (0, length - 1, i0);
        i1 = juce::jlimit (0, length - 1, i1);

        const float a = (float) buf[i0];
        const float b = (float) buf[i1];
        return a + (b - a) * (r - (float) i0);
    }

    float _onOff (float v, int ch) noexcept
    {
        const auto parity = (size_t) (ch % 2);

        if (isOn)
        {
            const float result = onFaders[parity].process (0.0f, v);
            offFaders[0].reset();
            offFaders[1].reset();
            return result;
        }

        const float result = offFaders[parity].process (v, 0.0f);
        onFaders[0].reset();
        onFaders[1].reset();
        return result;
    }

    //==============================================================================
    void _reserveCaptureStorage()
    {
        capturePerChannelCapacity = 0;

        if (numChannels <= 0)
            return;

        const float longest = 60.0f / reservedDownToBpm * noteDivisionFactors.back() * sampleRate;
        const int reserve = (longest >= 1.0f && longest < (float) maximumCaptureLength) ? (int) longest : 0;

        if (reserve > 0)
            _resizeCapture (numChannels, reserve);

        // Only the storage is reserved: the capture itself starts empty, so a
        // division too short for one sample leaves it empty (pass-through)
        // rather than running the gesture over the reserved length.
        mainDelayBuffer.setSize (numChannels, 0, false, false, true);
    }

    // Reuses the storage whenever it is large enough. Growing allocates a fresh
    // buffer first, so if that fails the old one is still intact and in use.
    void _resizeCapture (int channels, int length)
    {
        if (channels == mainDelayBuffer.getNumChannels() && length <= capturePerChannelCapacity)
        {
            mainDelayBuffer.setSize (channels, length, false, false, true);
            return;
        }

        try
        {
            juce::AudioBuffer<SampleType> grown (channels, length);
            grown.clear();
            mainDelayBuffer = std::move (grown);
            capturePerChannelCapacity = length;
        }
        catch (const std::bad_alloc&)
        {
        }
    }

    static inline const float saturationDrive = std::pow (10.0f, 0.15f); // +3 dB into the tanh

    int capturePerChannelCapacity = 0;

    // The landing fade: what it fades from, and whether the wet signal last
    // heard came from the effect (so that a cycle start must land it).
    Landing landing = Landing::none;
    std::array<float, 2> lastWet {}, landingFrom {};
    float carriedReadB = 0.0f, carriedSpeedB = 0.0f;
    bool carriedSliceWindow = true;
    int samplesSinceLanding = 0;
    bool wetIsEffect = false, tailHasBegun = false;
    bool captureSeenWindow = false, captureSeenDry = false, wasInWindow = false;

    float heardDepth = 100.0f, heardShape = 50.0f, earlierDepth = 100.0f, earlierShape = 50.0f;
    int curveFadeDone = 0, curveFadeLength = 441;
    bool curvesTaken = false;

    // The host's bar grid: whether the next playing block with a position
    // re-aligns whatever it says, and where the next block should start if
    // the transport runs on without a jump. A cycle that re-alignment started
    // part-way plays dry to its end.
    CycleClock cycleClock;
    bool dryUntilCycleEnd = false;
    bool onOffWasOn = true, playedSinceStop = false;
};
