#pragma once

#include "CrossFader.h"
#include "CycleClock.h"
#include "Gesture.h"
#include "NoteDivisions.h"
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

    // prepare() reserves capture storage for the longest division down to this
    // tempo, so speed and tempo changes above it never allocate on the audio thread.
    static constexpr float reservedDownToBpm = 60.0f;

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

    // A new capture starts at the buffer's start. What the last one left
    // there is never heard: every read lies at or behind the sample just
    // written, so the buffer is overwritten as it is read, and clearing it
    // (up to 12 MB at 192 kHz, in one block) would change no sample.
    void _resetMainDelayBuffer()
    {
        const int length = lengthInSamples (speedIndex);

        if (numChannels > 0 && length > 0 && length <= maximumCaptureLength)
            _resizeCapture (numChannels, length);
        else
            mainDelayBuffer.clear(); // no usable length: the old capture stays, emptied

        writeIndex = 0;
    }

    // Until playback starts there is no timeline: the stopped engine's cycle
    // gets its length from the timeline when the first playing block starts it.
    void _startNewCycle()
    {
        _resetMainDelayBuffer();
        refreshLength = cycleClock.isRunning() ? cycleClock.startCycle (_cycleQuarters()) : lengthInSamples (refreshIndex);
        refreshCounter = 0;
        offsetCounter = 0;
        tailHasBegun = false;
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
    //
    // A stopped transport passes the driven input at full level, whatever ON
    // says. So where the transport stops, what was heard (a gesture, or ON's
    // stage below full gain) lands on it as a cut-off gesture does, over the
    // stopped blocks' driven input (see processStoppedSlice()); and ON's stage
    // stands at full gain while stopped, so that playing again starts from there.
    void processStopped (float hostBpm, int hostBpmTimes100)
    {
        _followTempo (hostBpm, hostBpmTimes100);
        cycleClock.forget();

        if (playedSinceStop && (wetIsEffect || _onOffGain (0) < 1.0f))
        {
            for (size_t parity = 0; parity < 2; ++parity)
                landingFrom[parity] = lastWet[parity] * _onOffGain (parity);

            _beginLanding (Landing::fromHeldValue);
            wetIsEffect = false;
        }

        _standOnOffAtFullGain();
        playedSinceStop = false;
        _startNewCycle();
    }

    // Samples [0, numSamples) of a stopped block's working buffer: the driven
    // input, into which a landing that still runs fades.
    void processStoppedSlice (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples)
    {
        for (int start = 0; landing != Landing::none && start < numSamples;)
        {
            const int left = landingFaders[0].callsLeftInRamp();
            const int n = left > 0 ? juce::jmin (numSamples - start, left) : 1; // the call that ends it

            if (left > 0)
                for (int ch = 0; ch < juce::jmin (numWorkingChannels, working.getNumChannels()); ++ch)
                    for (int done = 0; done < n; done += Stretch::chunk)
                    {
                        float* out = working.getWritePointer (ch, start + done);
                        const auto parity = (size_t) (ch % 2);
                        Stretch::fadeFromConstant (landingFrom[parity], out, _rampOf (landingFaders[parity]), done,
                                                   juce::jmin (Stretch::chunk, n - done), out);
                    }

            for (auto& fader : landingFaders)
                fader.skip (n);

            _endLandingWhenFaded();
            start += n;
        }
    }

    //==============================================================================
    // Keeps the cycles on the host's bar grid. Called before a playing block
    // whose first sample lies at ppqPosition quarter notes from the project
    // start, at a tempo of hostBpm. Cycle boundaries lie on whole multiples of
    // the refresh division's length in quarter notes, counted from position 0.
    //
    // The engine re-aligns at the first playing block with a position after
    // preparation or a stopped block, and where the position jumps (a loop, a
    // locate): where it differs by more than the host's rounding from the
    // previous block's position moved on by that block's length at that
    // block's tempo. Between re-alignments the timeline runs on by itself; a
    // tempo change moves the current cycle's end to where its boundary now
    // falls.
    void followHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100, int numSamples)
    {
        switch (cycleClock.followHost (ppqPosition, hostBpm, numSamples))
        {
            case CycleClock::HostPosition::jumped: _alignToHostGrid (ppqPosition, hostBpm, hostBpmTimes100); break;
            case CycleClock::HostPosition::moved: _retargetCycleEnd(); break;
            case CycleClock::HostPosition::agrees: break;
        }
    }

    // Runs the engine over samples [0, numSamples) of the working buffer,
    // whose first numWorkingChannels channels hold the driven input and
    // receive the wet signal. Channels without a capture row keep the driven
    // input.
    //
    // The parameter fields are read once, here, for the whole block: a value
    // another thread stores while the block runs takes effect at the next
    // block. That is an order of events the engine always allowed (a relaxed
    // load is not bound to see a store made while the block runs), and hosts
    // deliver automation between blocks anyway.
    //
    // Without a position from the host the timeline starts at 0 on the first
    // playing sample, so the cycles count from there at the exact long-run rate.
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
            _retargetCycleEnd();
        }

        const BlockParameters parameters { isOn, depth, shape, offset, slice };
        playedSinceStop = true;

        if (parameters.isOn != onOffWasOn)
        {
            for (size_t parity = 0; parity < 2; ++parity)
                (parameters.isOn ? onFaders : offFaders)[parity].turnRoundFrom ((parameters.isOn ? offFaders : onFaders)[parity]);

            onOffWasOn = parameters.isOn;
        }

        for (int i = 0; i < numSamples;)
            i += _runStretch (working, numWorkingChannels, i, numSamples - i, parameters, hostBpm, hostBpmTimes100);
    }

    // True while a re-alignment has the rest of a cycle play dry, waiting for
    // the grid's next boundary.
    bool isWaitingForTheGrid() const noexcept { return dryUntilCycleEnd; }

    // Samples per channel the capture storage holds without growing.
    int reservedCaptureLength() const noexcept { return capturePerChannelCapacity; }

    //==============================================================================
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
    //==============================================================================
    // A position within the host's rounding of a boundary (either side) is on
    // it, and this block's first sample starts the new cycle. Otherwise the
    // rest of the current cycle plays dry, and the next cycle starts at the
    // sample nearest the next boundary.
    void _alignToHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100)
    {
        _followTempo ((float) hostBpm, hostBpmTimes100);
        _landIfTheEffectIsHeard();

        cycleClock.start (ppqPosition, hostBpm);
        const bool onBoundary = cycleClock.snapToBoundary (_cycleQuarters());

        _startNewCycle();
        dryUntilCycleEnd = ! onBoundary;
    }

    // The timeline moved under a running cycle (a tempo change, or back to the
    // host's position): the cycle now ends where its boundary falls.
    void _retargetCycleEnd() noexcept { refreshLength = refreshCounter + cycleClock.samplesToCycleEnd(); }

    double _cycleQuarters() const noexcept
    {
        return Parameters::noteDivisions[(size_t) juce::jlimit (0, Parameters::numNoteDivisions - 1, (int) refreshIndex)].beats;
    }

    struct BlockParameters
    {
        bool isOn;
        float depth, shape, offset, slice;
    };

    // One stretch of samples in which the phase of the cycle, every branch and
    // every fade stays as it is: the same steps a sample at a time would take,
    // taken for the whole stretch. Returns how many samples it ran (at least one).
    int _runStretch (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int start, int available,
                     const BlockParameters& p, double hostBpm, int hostBpmTimes100)
    {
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
        const int channels = juce::jmin (numWorkingChannels, mainDelayBuffer.getNumChannels());
        int n = juce::jmin (available, juce::jmax (1, refreshLength - refreshCounter));

        if (dryUntilCycleEnd)
        {
            n = _passThrough (working, channels, start, n, p);
        }
        else if (const int wait = _offsetWaitLeft (p.offset); wait > 0)
        {
            n = _passThrough (working, channels, start, juce::jmin (n, wait), p);
            offsetCounter += n;
        }
        else if (writeIndex >= length - 1)
        {
            if (writeIndex > 0 && ! tailHasBegun)
                _landOnVoiceB (length, p);

            tailHasBegun = true;
            n = _passThrough (working, channels, start, n, p);
        }
        else
        {
            n = _captureAndReplay (working, channels, start, juce::jmin (n, length - 1 - writeIndex), p);
        }

        refreshCounter += n;
        cycleClock.advance (n);
        return n;
    }

    // The offset wait lasts while offset / 100 x (R - 1) > offsetCounter, compared
    // as floats: how many more samples that holds for (the comparison only
    // turns false once, so the first sample where it does is found by halving).
    int _offsetWaitLeft (float offsetPercent) const noexcept
    {
        const float limit = offsetPercent / 100.0f * (float) (refreshLength - 1);
        const auto waits = [limit] (int counter) { return limit > (float) counter; };

        if (! waits (offsetCounter))
            return 0;

        return _firstWhere (offsetCounter, juce::jmax (offsetCounter + 1, refreshLength), [&] (int c) { return ! waits (c); }) - offsetCounter;
    }

    // The first value in [from, to) where a predicate that turns true once (and
    // stays true) holds; `to` when it never does there.
    template <typename Predicate>
    static int _firstWhere (int from, int to, Predicate&& holds) noexcept
    {
        while (from < to)
        {
            const int middle = from + (to - from) / 2;

            if (holds (middle))
                to = middle;
            else
                from = middle + 1;
        }

        return from;
    }

    //==============================================================================
    // The dry stretches (offset wait, tail, a re-aligned cycle's remainder): the
    // driven input through the on/off stage, and the landing fade if one runs.
    int _passThrough (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
    {
        if (landing != Landing::none)
            return _passThroughLanding (working, channels, start, n, p);

        wetIsEffect = false;

        if (channels == 0)
            return n;

        n = _limitToOnOffRamp (n, p.isOn);

        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = working.getWritePointer (ch, start);
            lastWet[(size_t) (ch % 2)] = x[n - 1];
            _onOffStage (x, x, n, ch, p.isOn);
        }

        _advanceOnOff (n, channels, p.isOn);
        return n;
    }

    // A stretch of the fade always runs to its end or stays past it, so each
    // sample of the stretch either fades or gives the target.
    static Stretch::Ramp _rampOf (const CrossFader& fader) noexcept { return { fader.counter, fader.length() }; }

    static int _limitToRamp (int n, const CrossFader& fader) noexcept
    {
        const int left = fader.callsLeftInRamp();
        return left > 0 ? juce::jmin (n, left) : n;
    }

    int _limitToOnOffRamp (int n, bool on) const noexcept { return _limitToRamp (n, on ? onFaders[0] : offFaders[0]); }

    // The on/off stage: on fades the wet signal in from silence, off fades it out to silence.
    void _onOffStage (const float* in, float* out, int n, int ch, bool on) const noexcept
    {
        const auto& fader = on ? onFaders[(size_t) (ch % 2)] : offFaders[(size_t) (ch % 2)];

        if (fader.callsLeftInRamp() > 0)
        {
            if (on)
                Stretch::fadeFromConstant (0.0f, in, _rampOf (fader), 0, n, out);
            else
                Stretch::fadeToConstant (in, 0.0f, _rampOf (fader), 0, n, out);
        }
        else if (! on)
        {
            std::fill (out, out + n, 0.0f);
        }
        else if (out != in)
        {
            std::copy (in, in + n, out);
        }
    }

    void _advanceOnOff (int n, int channels, bool on) noexcept
    {
        auto& running = on ? onFaders : offFaders;
        auto& other = on ? offFaders : onFaders;

        for (int parity = 0; parity < juce::jmin (2, channels); ++parity)
            running[(size_t) parity].skip (n);

        for (auto& fader : other)
            fader.reset();
    }

    // While the landing fade runs: from voice B carried on (in the tail) or from
    // the last effect value held (after a cycle start), to the dry signal.
    int _passThroughLanding (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
    {
        const bool carried = landing == Landing::onVoiceB;
        const int length = mainDelayBuffer.getNumSamples();
        const Gesture g (length, sampleRate, p.depth, p.shape, p.slice);
        const auto& sliceFader = carriedSliceWindow ? sliceInFaders[0] : sliceOutFaders[0];

        n = landingFaders[0].callsLeftInRamp() > 0 ? _limitToRamp (n, landingFaders[0]) : 1; // the call that ends it
        n = _limitToOnOffRamp (n, p.isOn);
        if (carried)
            n = _limitToRamp (_limitToRamp (n, voiceFaders[0]), sliceFader);

        const bool lands = landingFaders[0].callsLeftInRamp() > 0;
        const bool voiceFades = voiceFaders[0].callsLeftInRamp() > 0;
        const bool sliceFades = sliceFader.callsLeftInRamp() > 0;
        const int lastIndex = juce::jmax (0, length - 1);
        const float lastCaptured = (float) juce::jmax (0, length - 2);

        float positionsB[Stretch::chunk], voiceA[Stretch::chunk], voiceB[Stretch::chunk], wet[Stretch::chunk];

        for (int done = 0; done < n; done += Stretch::chunk)
        {
            const int m = juce::jmin (Stretch::chunk, n - done);

            if (carried)
                Stretch::carriedPositions (carriedReadB, carriedSpeedB, samplesSinceLanding + 1 + done, lastCaptured, m, positionsB);

            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = working.getWritePointer (ch, start + done);
                const size_t parity = (size_t) (ch % 2);

                if (carried)
                {
                    const float* buf = mainDelayBuffer.getReadPointer (ch);
                    Stretch::read (buf, lastIndex, positionsB, m, voiceB);

                    if (voiceFades)
                        std::fill (voiceA, voiceA + m, Stretch::readAt (buf, lastIndex, g.heldA));

                    _shapeEffect (voiceA, voiceB, false, voiceFades, carriedSliceWindow, sliceFades, out, done, m, parity, wet);
                }
                else
                {
                    std::fill (wet, wet + m, landingFrom[parity]);
                }

                if (lands)
                    Stretch::fade (wet, out, _rampOf (landingFaders[parity]), done, m, wet);
                else
                    std::copy_n (out, m, wet);

                lastWet[parity] = wet[m - 1];
                _onOffStageAt (wet, out, done, m, ch, p.isOn);
            }
        }

        for (int parity = 0; parity < juce::jmin (2, channels); ++parity)
        {
            if (carried)
            {
                voiceFaders[(size_t) parity].skip (n);
                (carriedSliceWindow ? sliceInFaders : sliceOutFaders)[(size_t) parity].skip (n);
            }
            landingFaders[(size_t) parity].skip (n);
        }

        if (channels > 0)
            _advanceOnOff (n, channels, p.isOn);

        samplesSinceLanding += n;
        _endLandingWhenFaded();
        wetIsEffect = landing != Landing::none;
        return n;
    }

    //==============================================================================
    // The capture: a stretch that stays in one half of the buffer, on one side
    // of the hand-over start and of the slice window's edge, and in which each
    // fade either runs throughout or has run out.
    int _captureAndReplay (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
    {
        static_assert (std::is_same_v<SampleType, float>, "the capture runs in single precision");

        const int length = mainDelayBuffer.getNumSamples();
        const Gesture g (length, sampleRate, p.depth, p.shape, p.slice);
        const int w0 = writeIndex;

        const bool firstHalf = g.isFirstHalf (w0);
        const bool handsOver = g.handsOver (w0);
        const bool inWindow = g.inSliceWindow (w0);

        if (firstHalf)
            n = juce::jmin (n, _firstWhere (w0, w0 + n, [&] (int w) { return ! g.isFirstHalf (w); }) - w0);
        if (! handsOver)
            n = juce::jmin (n, g.handOverStart - w0);
        n = juce::jmin (n, _firstWhere (w0, w0 + n, [&] (int w) { return g.inSliceWindow (w) != inWindow; }) - w0);

        const auto& sliceFader = inWindow ? sliceInFaders[0] : sliceOutFaders[0];
        if (handsOver)
            n = _limitToRamp (n, voiceFaders[0]);
        n = _limitToRamp (n, sliceFader);
        n = _limitToOnOffRamp (n, p.isOn);

        if (landing != Landing::none)
            n = landingFaders[0].callsLeftInRamp() > 0 ? _limitToRamp (n, landingFaders[0]) : 1; // the call that ends it

        const bool voiceFades = handsOver && voiceFaders[0].callsLeftInRamp() > 0;
        const bool needsA = ! handsOver || voiceFades;
        const bool needsB = handsOver;
        const bool sliceFades = sliceFader.callsLeftInRamp() > 0;
        const bool needsEffect = inWindow || sliceFades; // past the fade out of the window it is dry
        const bool lands = landing != Landing::none && landingFaders[0].callsLeftInRamp() > 0;
        const int lastIndex = juce::jmax (0, length - 1);

        float positionsA[Stretch::chunk], positionsB[Stretch::chunk], voiceA[Stretch::chunk], voiceB[Stretch::chunk];
        float wet[Stretch::chunk];

        for (int done = 0; done < n; done += Stretch::chunk)
        {
            const int m = juce::jmin (Stretch::chunk, n - done);
            const int w = w0 + done;

            // The reads never reach past the sample being written, so the
            // whole chunk can be captured first.
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (working.getReadPointer (ch, start + done), m, mainDelayBuffer.getWritePointer (ch, w));

            if (needsEffect && needsA && firstHalf)
                Stretch::readPositionsA (g, w, m, positionsA);
            if (needsEffect && needsB && ! firstHalf)
                Stretch::readPositionsB (g, w, m, positionsB);

            for (int ch = 0; ch < channels; ++ch)
            {
                float* out = working.getWritePointer (ch, start + done);
                const float* buf = mainDelayBuffer.getReadPointer (ch);
                const size_t parity = (size_t) (ch % 2);

                if (needsEffect)
                {
                    // Voice A rests in the second half; voice B waits at the start in the first.
                    if (needsA)
                    {
                        if (firstHalf)
                            Stretch::read (buf, lastIndex, positionsA, m, voiceA);
                        else
                            std::fill (voiceA, voiceA + m, Stretch::readAt (buf, lastIndex, g.heldA));
                    }

                    if (needsB)
                    {
                        if (firstHalf)
                            std::fill (voiceB, voiceB + m, Stretch::readAt (buf, lastIndex, 0.0f));
                        else
                            Stretch::read (buf, lastIndex, positionsB, m, voiceB);
                    }

                    _shapeEffect (voiceA, voiceB, needsA, voiceFades, inWindow, sliceFades, out, done, m, parity, wet);
                }
                else
                {
                    std::copy_n (out, m, wet);
                }

                if (lands)
                    Stretch::fadeFromConstant (landingFrom[parity], wet, _rampOf (landingFaders[parity]), done, m, wet);

                lastWet[parity] = wet[m - 1];
                _onOffStageAt (wet, out, done, m, ch, p.isOn);
            }
        }

        for (int parity = 0; parity < juce::jmin (2, channels); ++parity)
        {
            if (handsOver)
                voiceFaders[(size_t) parity].skip (n);
            (inWindow ? sliceInFaders : sliceOutFaders)[(size_t) parity].skip (n);
            if (landing != Landing::none)
                landingFaders[(size_t) parity].skip (n);
        }

        if (channels > 0)
            _advanceOnOff (n, channels, p.isOn);

        writeIndex += n;
        _endLandingWhenFaded();
        wetIsEffect = landing != Landing::none || ! _sliceLeavesItDry (g, writeIndex - 1);
        return n;
    }

    // The effect from the voices, for a chunk that starts `k0` samples into its
    // stretch: voice A (or B) alone, or the hand-over fade between them, into
    // the saturation, then the slice window: fading in from the dry signal,
    // fading out to it, or past its fade out, the dry signal itself.
    void _shapeEffect (const float* voiceA, const float* voiceB, bool fromA, bool voiceFades, bool inWindow, bool sliceFades,
                       const float* dry, int k0, int n, size_t parity, float* wet) const noexcept
    {
        const float* voice = fromA ? voiceA : voiceB;

        if (voiceFades)
        {
            Stretch::fade (voiceA, voiceB, _rampOf (voiceFaders[parity]), k0, n, wet);
            voice = wet;
        }

        Stretch::saturate (voice, n, wet);

        if (inWindow && sliceFades)
            Stretch::fade (dry, wet, _rampOf (sliceInFaders[parity]), k0, n, wet);
        else if (! inWindow && sliceFades)
            Stretch::fade (wet, dry, _rampOf (sliceOutFaders[parity]), k0, n, wet);
        else if (! inWindow)
            std::copy_n (dry, n, wet);
    }

    // The on/off stage for a chunk that starts `k0` samples into its stretch.
    void _onOffStageAt (const float* in, float* out, int k0, int n, int ch, bool on) const noexcept
    {
        const auto& fader = on ? onFaders[(size_t) (ch % 2)] : offFaders[(size_t) (ch % 2)];

        if (fader.callsLeftInRamp() > 0)
        {
            if (on)
                Stretch::fadeFromConstant (0.0f, in, _rampOf (fader), k0, n, out);
            else
                Stretch::fadeToConstant (in, 0.0f, _rampOf (fader), k0, n, out);
        }
        else if (! on)
        {
            std::fill (out, out + n, 0.0f);
        }
        else
        {
            std::copy_n (in, n, out);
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

    void _landOnVoiceB (int length, const BlockParameters& p)
    {
        const Gesture gesture (length, sampleRate, p.depth, p.shape, p.slice);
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

    // Every channel's fader runs in step, so the first one says when all are done.
    void _endLandingWhenFaded() noexcept
    {
        if (landing != Landing::none && landingFaders[0].isFinished)
            landing = Landing::none;
    }

    // The gain the on/off stage last gave, so that a landing at a stop fades
    // from what was heard.
    float _onOffGain (size_t parity) const noexcept
    {
        const auto& fader = onOffWasOn ? onFaders[parity] : offFaders[parity];
        const float t = fader.isFinished ? 1.0f : (float) juce::jmax (0, fader.counter - 1) / (float) juce::jmax (1, fader.length());
        return onOffWasOn ? t : 1.0f - t;
    }

    void _standOnOffAtFullGain() noexcept
    {
        onOffWasOn = true;

        for (size_t parity = 0; parity < 2; ++parity)
        {
            onFaders[parity].startFrom (onFaders[parity].length());
            onFaders[parity].isFinished = true;
            offFaders[parity].reset();
        }
    }

    // Preparing again starts from the dry signal.
    void _forgetLanding() noexcept
    {
        landing = Landing::none;
        wetIsEffect = false;
        lastWet = {};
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
            // Sized with setSize, as the capture is later resized within it:
            // the constructor allocates a few bytes less than setSize asks
            // for, and the first resize to the full length would reallocate.
            juce::AudioBuffer<SampleType> grown;
            grown.setSize (channels, length);
            grown.clear();
            mainDelayBuffer = std::move (grown);
            capturePerChannelCapacity = length;
        }
        catch (const std::bad_alloc&)
        {
        }
    }

    int capturePerChannelCapacity = 0;

    // The landing fade: what it fades from, and whether the wet signal last
    // heard came from the effect (so that a cycle start must land it).
    Landing landing = Landing::none;
    std::array<float, 2> lastWet {}, landingFrom {};
    float carriedReadB = 0.0f, carriedSpeedB = 0.0f;
    bool carriedSliceWindow = true;
    int samplesSinceLanding = 0;
    bool wetIsEffect = false, tailHasBegun = false;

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
};
