#pragma once

// The turntable written out once more, as plainly as it can be said: one
// sample at a time, every control read where it is used, every fade a count
// of samples. The engine the plug-in runs cuts its blocks into stretches and
// vectors for speed; the golden renders hold it to this model within a
// millionth. So this file is written from what the effect is meant to sound
// like, not from the engine's code: where the two differ, one of them has
// misread the sound, and this one is meant to be the easier to read.
//
// The story of one cycle (the Refresh division), at one sample after another:
//   - the cycle starts on the song's grid, with an empty capture;
//   - Offset keeps it dry for a share of the cycle before the capture begins;
//   - the capture (the Speed division) writes the driven input; over its first
//     half voice A reads ever further behind the write, braking the live
//     signal to rest; around the middle a 10 ms hand-over passes to voice B,
//     which plays the capture again from its start, spinning up;
//   - the voices go through a fixed saturation, and Slice's window decides
//     which part of the capture is heard, fading 10 ms at each of its edges;
//   - after the capture the cycle is dry to its end, and the effect lands on
//     the dry signal over 10 ms instead of stopping dead;
//   - ON fades whatever the cycle gives in and out over 10 ms.

#include "NoteDivisions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ReferenceSound
{
// Tempos hosts report outside this range are held at its edge: the slowest
// bounds the capture (2 BARS at 20 BPM), the fastest keeps cycles a few
// samples long. A host that gives no usable tempo plays at 120.
constexpr float slowestBpm = 20.0f;
constexpr float fastestBpm = 999.0f;
constexpr float usualBpm = 120.0f;

// A capture row longer than this is never made; the old length stays.
constexpr int longestCapture = 1 << 24;

// No interface runs faster; beyond it fade lengths would overflow.
constexpr double fastestSampleRate = 768000.0;

// Every switch in the plug-in is the same straight fade, t of the way from
// one value to the other, written this one way everywhere so that a fade
// ends exactly on its target.
inline float fadeBetween (float from, float to, float t) { return (1.0f - t) * from + t * to; }

// The plug-in's fades last 10 ms: 441 samples at 44.1 kHz, 480 at 48 kHz.
inline int fadeSamples (float sampleRate) { return (int) (sampleRate * 0.01f); }

// The soft clip at the input and the output: 1.5 x - 0.5 x^3 on [-1, 1], flat
// beyond. A NaN sample becomes silence, so one bad sample cannot poison the
// capture; the cubic is worked in double so both ends reach exactly +-1.
inline float softClip (float v)
{
    if (v != v)
        return 0.0f;

    const double x = v < -1.0f ? -1.0 : (v > 1.0f ? 1.0 : (double) v);
    const auto clipped = (float) (1.5 * x - 0.5 * x * x * x);
    return std::min (1.0f, std::max (-1.0f, clipped));
}

// Decibels to a factor; anything at or below -100 dB is silence.
inline float gainOf (float decibels) { return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f; }

// The effect's fixed saturation: +3 dB into a hyperbolic tangent.
inline float saturate (float v)
{
    static const float plusThreeDecibels = std::pow (10.0f, 0.15f);
    return std::tanh (plusThreeDecibels * v);
}
} // namespace ReferenceSound

// A 10 ms fade between a low end and a high end that can turn round on its
// way. The slice window and ON use it: a window edge or a switch that comes
// while the last fade still runs must not jump, so the new fade starts where
// the old one stands (its first sample repeats the share last heard) and
// walks back one step a sample. A fade that has run out stands at its end.
struct TurningFade
{
    int steps = 441;    // samples in a whole fade
    int place = 0;      // 0 at the low end, `steps` at the high end
    bool rising = true; // which end it walks to
    bool standing = true; // the next sample gives the place as it is, then it walks

    void startAt (int newPlace, bool towardsHigh)
    {
        place = newPlace;
        rising = towardsHigh;
        standing = true;
    }

    void aimAt (bool towardsHigh)
    {
        if (towardsHigh != rising)
            startAt (place, towardsHigh);
    }

    // One sample on.
    void walk()
    {
        if (! standing)
            place = std::clamp (place + (rising ? 1 : -1), 0, steps);

        standing = false;
    }

    // This sample's mix of the two ends. The share is counted from the end the
    // fade leaves, so that rising or falling, it is the straight fade from
    // where it started.
    float mixOf (float low, float high) const
    {
        if (rising)
            return place >= steps ? high : ReferenceSound::fadeBetween (low, high, (float) place / (float) steps);

        return place <= 0 ? low : ReferenceSound::fadeBetween (high, low, (float) (steps - place) / (float) steps);
    }

    // The share of the high end this sample gave.
    float share() const
    {
        if (rising)
            return place >= steps ? 1.0f : (float) place / (float) steps;

        return place <= 0 ? 0.0f : 1.0f - (float) (steps - place) / (float) steps;
    }
};

class ReferenceSpindrel
{
public:
    //==============================================================================
    // The controls, in their own units, as the processor hands them over.
    bool isOn = true;
    int speedIndex = Parameters::defaultSpeedIndex;
    int refreshIndex = Parameters::defaultRefreshIndex;
    float depth = 100.0f, shape = 50.0f, offset = 0.0f, slice = 0.0f;
    float inputGainDb = 0.0f, mix = 100.0f, outputGainDb = 0.0f;

    //==============================================================================
    // A new rate or channel count: everything starts again from the dry signal.
    void prepare (double newSampleRate, int newChannels)
    {
        rateForTimeline = newSampleRate;
        rate = (float) newSampleRate;
        channels = std::max (0, newChannels);
        fadeLength = ReferenceSound::fadeSamples (rate);

        capture.assign ((size_t) channels, {});
        captureLength = 0;

        timelineKnown = false;
        lastWord.heard = false;
        curvesTaken = false;
        morphDone = fadeLength;

        landing = Landing::none;
        effectHeard = false;
        lastHeard = {};
        playedSinceStop = false;

        // ON's first fade waits for the first sample, which says which way it goes:
        // on fades the effect in from silence, off fades it out from full.
        onOff.steps = fadeLength;
        onOffWaitsForFirstSample = true;
        sliceFade.steps = fadeLength;

        beginCycle();
    }

    //==============================================================================
    // A stopped block. The cycle starts again with every stopped block, at the
    // host's tempo, so that the first cycle to play is a whole one. What was
    // heard where the transport stopped (a gesture, or ON part-way down) lands
    // on the driven input over 10 ms, and ON stands at full gain, which is
    // where a stopped transport is heard from.
    void transportStopped (float hostBpm)
    {
        followTempo (hostBpm);
        timelineKnown = false;
        lastWord.heard = false;
        curvesTaken = false; // nothing plays to fade the voices from

        if (playedSinceStop && (effectHeard || onOff.share() < 1.0f))
        {
            auto heardAtTheStop = lastHeard;
            for (auto& v : heardAtTheStop)
                v *= onOff.share();

            landFrom (heardAtTheStop);
            effectHeard = false;
        }

        onOff.startAt (onOff.steps, true);
        onOffWaitsForFirstSample = false;
        playedSinceStop = false;
        beginCycle();
    }

    // One sample of a stopped block: the driven input, with a landing still
    // fading into it.
    void stoppedSample (float* frame, int numChannels)
    {
        if (landing == Landing::none)
            return;

        for (int ch = 0; ch < std::min (numChannels, channels); ++ch)
            frame[ch] = landed (heldFrom[(size_t) (ch % 2)], frame[ch]);

        landingMovesOn();
    }

    //==============================================================================
    // A playing block brings a musical position (quarter notes since the
    // song's start, of its first sample) at a tempo. Where playback starts,
    // loops or locates, the cycles line up with the song's grid again; any
    // other position only keeps the effect's own timeline honest.
    //
    // A position is no jump when it lies within the host's rounding (1/480 of
    // a quarter note, or half a sample where that is more) of the effect's own
    // timeline, or of the host's last position moved on by the samples played
    // since: at the old tempo, at the new one, or anywhere between, since a
    // tempo step can lie anywhere in the block that last position came with
    // (blocks after it, with no position of their own, ran at the old tempo).
    void hostPositionArrives (double ppq, double hostExactBpm, float hostBpm, int blockLength)
    {
        const double perSample = quartersPerSampleAt (hostExactBpm);
        const double slack = std::max (0.5 * perSample, 1.0 / 480.0);
        bool runsOn = false;

        if (timelineKnown)
        {
            if (lastWord.heard)
            {
                const auto since = (double) lastWord.samplesSince;
                const auto stepWithin = (double) std::min (lastWord.samplesSince, (std::int64_t) lastWord.blockLength);
                const double atOldTempo = lastWord.position + since * lastWord.perSample;
                const double atNewTempo = atOldTempo + stepWithin * (perSample - lastWord.perSample);
                runsOn = ppq >= std::min (atOldTempo, atNewTempo) - slack && ppq <= std::max (atOldTempo, atNewTempo) + slack;
            }

            runsOn = runsOn || std::abs (ppq - timelineNow()) <= slack;
        }

        lastWord = { true, ppq, perSample, 0, blockLength };

        if (! runsOn)
        {
            lineUpWithTheGrid (ppq, perSample, hostBpm);
            return;
        }

        // Playing on: a new tempo runs on from where the timeline stands, and
        // a timeline that wandered beyond the host's rounding is put back. The
        // running cycle then ends where its boundary now falls.
        bool moved = false;

        if (perSample != timelinePerSample)
        {
            setTimeline (timelineNow(), perSample);
            moved = true;
        }

        if (std::abs (ppq - timelineNow()) > slack)
        {
            setTimeline (ppq, perSample);
            moved = true;
        }

        if (moved)
            cycleLength = cycleSamples + samplesTo (cycleBoundary);
    }

    // Every playing block, after its position if it had one. Without any
    // position the timeline starts at 0 on the first playing sample, so the
    // cycles still fall at the tempo's exact long-run rate; a new tempo moves
    // the running cycle's end to where its boundary now falls.
    void playingBlockBegins (double hostExactBpm)
    {
        const double perSample = quartersPerSampleAt (hostExactBpm);

        if (! timelineKnown)
        {
            timelineKnown = true;
            setTimeline (0.0, perSample);
            cycleLength = samplesToNextBoundary();
        }
        else if (perSample != timelinePerSample)
        {
            setTimeline (timelineNow(), perSample);
            cycleLength = cycleSamples + samplesTo (cycleBoundary);
        }
    }

    //==============================================================================
    // One playing sample of every channel: the driven input in `frame` is
    // replaced by the wet signal.
    void playSample (float* frame, int numChannels, float hostBpm)
    {
        const int heard = std::min (numChannels, channels);
        playedSinceStop = true;

        followOnSwitch();
        followCurves();

        if (cycleSamples >= cycleLength)
        {
            // A gesture still heard where its cycle runs out is cut short: it
            // lands from the last value heard, held.
            landWhatIsHeard();
            beginCycle();
        }

        // A new tempo changes the lengths from the next cycle on; a cycle that
        // has not played a sample yet simply starts again at it.
        if (followTempo (hostBpm) && cycleSamples == 0)
            beginCycle();

        if (dryToCycleEnd)
        {
            drySample (frame, heard);
        }
        else if (written == 0 && offset / 100.0f * (float) (cycleLength - 1) > (float) waited)
        {
            // Offset places a capture not yet begun; once one runs, a new
            // Offset waits for the next cycle.
            ++waited;
            drySample (frame, heard);
        }
        else if (written >= captureLength - 1)
        {
            // The last place of the capture is never written, so the tail
            // starts one short of it.
            if (written > 0 && ! tailReached)
                carryVoiceBOn();

            tailReached = true;
            drySample (frame, heard);
        }
        else
        {
            captureSample (frame, heard);
        }

        ++cycleSamples;
        ++samplesOnTimeline;
        ++lastWord.samplesSince;
        morphDone = std::min (fadeLength, morphDone + 1);
    }

private:
    //==============================================================================
    // The song's timeline, in quarter notes, of the next sample to play: where
    // it was last set, plus the samples played since at the tempo, so that no
    // error adds up however long the song.
    double timelineNow() const { return timelineFrom + (double) samplesOnTimeline * timelinePerSample; }

    void setTimeline (double position, double perSample)
    {
        timelineFrom = position;
        timelinePerSample = perSample;
        samplesOnTimeline = 0;
    }

    double quartersPerSampleAt (double bpm) const { return bpm / 60.0 / rateForTimeline; }

    double refreshQuarters() const { return Parameters::noteDivisions[(size_t) std::clamp (refreshIndex, 0, Parameters::numNoteDivisions - 1)].beats; }

    // Whole samples from the next one to a place on the timeline, to the
    // nearest sample; half-way goes to the later one (the millionth keeps the
    // timeline's own rounding from tipping an exact tie).
    double exactSamplesTo (double place) const { return std::floor ((place - timelineNow()) / timelinePerSample + 0.5 + 1.0e-6); }

    int samplesTo (double place) const
    {
        const double samples = exactSamplesTo (place);
        return samples > 0.0 ? (int) std::min (samples, (double) std::numeric_limits<int>::max()) : 0;
    }

    // The cycle that starts at the next sample runs to the sample nearest the
    // next whole multiple of the Refresh division, at least half a sample
    // ahead, and lasts a sample at least.
    int samplesToNextBoundary()
    {
        const double division = refreshQuarters();
        cycleBoundary = std::ceil ((timelineNow() + 0.5 * timelinePerSample) / division) * division;

        if (exactSamplesTo (cycleBoundary) < 1.0)
            cycleBoundary += division;

        return std::max (1, samplesTo (cycleBoundary));
    }

    // Playback starts, loops or locates. A position on a boundary (within half
    // a sample, or half a tick of the finest rounding hosts report with) is
    // taken as that boundary and starts a cycle at once; further off, the
    // rest of that cycle plays dry and the next starts on the boundary.
    void lineUpWithTheGrid (double ppq, double perSample, float hostBpm)
    {
        followTempo (hostBpm);
        landWhatIsHeard();

        timelineKnown = true;
        setTimeline (ppq, perSample);

        const double division = refreshQuarters();
        const double nearest = std::floor (ppq / division + 0.5) * division;
        const bool onBoundary = std::abs (ppq - nearest) <= std::max (0.5 * perSample, 1.0 / 3840.0);

        if (onBoundary)
            setTimeline (nearest, perSample);

        beginCycle();
        dryToCycleEnd = ! onBoundary;
    }

    //==============================================================================
    // The engine's own tempo sets the lengths of captures and of cycles not on
    // a timeline. Moves of less than a hundredth of a BPM are not followed.
    bool followTempo (float hostBpm)
    {
        if ((int) (tempo * 100.0f) == (int) (hostBpm * 100.0f))
            return false;

        tempo = hostBpm;
        return true;
    }

    // A division's length in samples at the engine's tempo: 60 / tempo x beats x
    // rate, left to right in single precision, cut to whole samples; 0 when
    // that is no length at all.
    int samplesIn (int division) const
    {
        const auto beats = (float) Parameters::noteDivisions[(size_t) std::clamp (division, 0, Parameters::numNoteDivisions - 1)].beats;
        const float samples = 60.0f / tempo * beats * rate;
        return samples >= 0.0f && samples < (float) std::numeric_limits<int>::max() ? (int) samples : 0;
    }

    void beginCycle()
    {
        // The capture takes the Speed division's length; a length that is no
        // use (shorter than a sample, or absurdly long) keeps the old one.
        // Either way it starts empty.
        const int length = samplesIn (speedIndex);

        if (channels > 0 && length > 0 && length <= ReferenceSound::longestCapture)
            captureLength = length;

        for (auto& row : capture)
            row.assign ((size_t) captureLength, 0.0f);

        cycleLength = timelineKnown ? samplesToNextBoundary() : samplesIn (refreshIndex);
        cycleSamples = 0;
        waited = 0;
        written = 0;
        tailReached = false;
        dryToCycleEnd = false;

        // Every capture opens on the dry signal, before its hand-over.
        handOverDone = 0;
        sliceFade.startAt (0, true);
    }

    //==============================================================================
    // ON: a switch turns the running fade round where it stands.
    void followOnSwitch()
    {
        if (onOffWaitsForFirstSample)
            onOff.startAt (isOn ? 0 : onOff.steps, isOn);
        else
            onOff.aimAt (isOn);

        onOffWaitsForFirstSample = false;
    }

    // Depth and Shape move where the voices read, by hundreds of samples in a
    // long capture, so a new value cross-fades over 10 ms from the voices read
    // with the old values to those read with the new; a value that comes while
    // such a fade runs waits for its end. The first values after preparation
    // or a stop are taken at once: nothing was heard to fade from.
    void followCurves()
    {
        const Curves wanted { depth, shape };

        if (! curvesTaken)
        {
            curvesNow = curvesBefore = wanted;
            curvesTaken = true;
            morphDone = fadeLength;
        }
        else if (morphDone >= fadeLength && (wanted.depth != curvesNow.depth || wanted.shape != curvesNow.shape))
        {
            curvesBefore = curvesNow;
            curvesNow = wanted;
            morphDone = 0;
        }
    }

    // The voices read with the earlier curves, fading into those read with
    // the current ones while the cross-fade runs.
    template <typename Read>
    float throughTheMorph (Read&& readWith) const
    {
        const float now = readWith (curvesNow);

        if (morphDone >= fadeLength)
            return now;

        return ReferenceSound::fadeBetween (readWith (curvesBefore), now, (float) morphDone / (float) fadeLength);
    }

    //==============================================================================
    // Where the voices read. Both speed curves are blends of a steep curve
    // (16 q^5) and a gentle one (2 q^2), each rising from 0 to 0.5 over half a
    // capture; Shape blends them one way for the brake and the other way for
    // the spin-up, and Depth bends the blend away from the plain line q (at
    // Depth 0 half of it is left, so the record only sags).
    struct Curves
    {
        float depth = 100.0f, shape = 50.0f;
    };

    static float steepCurve (float q) { return q * q * q * q * q * 32.0f * 0.5f; }
    static float gentleCurve (float q) { return q * q * 4.0f * 0.5f; }

    static float brakeCurve (const Curves& c, float q)
    {
        const float d = c.depth / 100.0f * 0.5f + 0.5f;
        const float s = c.shape / 100.0f;
        return d * ((1.0f - s) * steepCurve (q) + s * gentleCurve (q)) + (1.0f - d) * q;
    }

    static float spinUpCurve (const Curves& c, float q)
    {
        const float d = c.depth / 100.0f * 0.5f + 0.5f;
        const float s = c.shape / 100.0f;
        return d * (s * steepCurve (q) + (1.0f - s) * gentleCurve (q)) + (1.0f - d) * q;
    }

    float half() const { return (float) captureLength * 0.5f; }

    // How far through the capture a write position lies; below one half is
    // the brake, from it on the spin-up.
    float phaseOf (int w) const { return (float) w / (float) captureLength; }
    bool inFirstHalf (int w) const { return phaseOf (w) < 0.5f; }

    // Voice A in the first half: behind the write by the brake curve, scaled
    // so that Shape 0 comes to a stop at the middle and Shape 100 still moves.
    float brakingRead (const Curves& c, int w) const
    {
        const float s = c.shape / 100.0f;
        return (float) w - brakeCurve (c, phaseOf (w)) * half() * (0.4f + 0.3f * s);
    }

    // In the second half voice A rests where its curve arrived at the last
    // write position of the first half, however long the capture, so the
    // hand-over fades between two voices that do not jump.
    float restingRead (const Curves& c) const
    {
        if (captureLength <= 1)
            return 0.0f;

        int lastOfFirstHalf = captureLength / 2;
        while (lastOfFirstHalf > 0 && ! inFirstHalf (lastOfFirstHalf))
            --lastOfFirstHalf;

        return brakingRead (c, lastOfFirstHalf);
    }

    float voiceAReadsAt (const Curves& c, int w) const { return inFirstHalf (w) ? brakingRead (c, w) : restingRead (c); }

    // Voice B waits at the start of the capture through the first half, then
    // plays it from there with rising speed.
    float voiceBReadsAt (const Curves& c, int w) const
    {
        return inFirstHalf (w) ? 0.0f : spinUpCurve (c, phaseOf (w) - 0.5f) * half();
    }

    // The capture between its samples, in a straight line; a whole position
    // reads that sample itself. Every read lies at or behind the sample just
    // written; the limits only guard the arithmetic.
    float readCapture (int ch, float position) const
    {
        const auto& row = capture[(size_t) ch];
        const int last = captureLength - 1;

        if (last < 0)
            return 0.0f;

        const float r = position >= 0.0f ? std::min (position, (float) last) : 0.0f; // NaN reads the start
        const auto below = (int) std::floor (r);
        const auto above = std::min ((int) std::ceil (r), last);
        const float a = row[(size_t) below], b = row[(size_t) above];
        return a + (b - a) * (r - (float) below);
    }

    // The hand-over is 10 ms centred on the middle of the capture.
    bool handingOver (int w) const { return w >= (int) (half() - 0.005f * rate); }

    // Slice keeps a window of the capture: a positive value its end (from
    // h - W), zero or negative its start (to h + W), W = h (1 - |slice| / 100)
    // in whole samples.
    bool inSliceWindow (int w) const
    {
        const auto window = (float) (int) (half() * (1.0f - std::abs (slice) / 100.0f));
        return slice > 0.005f ? (float) w >= half() - window : (float) w < half() + window;
    }

    //==============================================================================
    // A sample of the capture: written, read back by the voices, handed over,
    // saturated, cut by the slice window.
    void captureSample (float* frame, int heard)
    {
        const int w = written;

        for (int ch = 0; ch < heard; ++ch)
            capture[(size_t) ch][(size_t) w] = frame[ch];

        // The window's edges fade; the capture opens dry and stays so until
        // its window, so a first sample outside it is simply dry.
        const bool inWindow = inSliceWindow (w);
        sliceFade.aimAt (inWindow);
        sliceFade.walk();

        const bool handsOver = handingOver (w);
        const float handOverShare = (float) handOverDone / (float) fadeLength;
        const bool handedOver = handOverDone >= fadeLength;

        onOff.walk();

        for (int ch = 0; ch < heard; ++ch)
        {
            const float dry = frame[ch];
            const float a = throughTheMorph ([&] (const Curves& c) { return readCapture (ch, voiceAReadsAt (c, w)); });
            const float b = throughTheMorph ([&] (const Curves& c) { return readCapture (ch, voiceBReadsAt (c, w)); });

            float voice = a;
            if (handsOver)
                voice = handedOver ? b : ReferenceSound::fadeBetween (a, b, handOverShare);

            const float effect = sliceFade.mixOf (dry, ReferenceSound::saturate (voice));
            const float wet = landing == Landing::none ? effect : landed (heldFrom[(size_t) (ch % 2)], effect);

            lastHeard[(size_t) (ch % 2)] = wet;
            frame[ch] = onOff.mixOf (0.0f, wet);
        }

        if (handsOver)
            handOverDone = std::min (fadeLength, handOverDone + 1);

        ++written;

        if (landing != Landing::none)
            landingMovesOn();

        // Once the window's fade out has run, the capture is the dry signal.
        effectHeard = landing != Landing::none || inWindow || sliceFade.place > 0;
    }

    // A dry sample (offset wait, tail, a lined-up cycle's remainder): the
    // driven input, into which a landing that still runs fades.
    void drySample (float* frame, int heard)
    {
        onOff.walk();

        if (landing == Landing::none)
        {
            for (int ch = 0; ch < heard; ++ch)
            {
                lastHeard[(size_t) (ch % 2)] = frame[ch];
                frame[ch] = onOff.mixOf (0.0f, frame[ch]);
            }

            effectHeard = false;
            return;
        }

        const bool carried = landing == Landing::onVoiceB;

        if (carried)
            sliceFade.walk();

        for (int ch = 0; ch < heard; ++ch)
        {
            const float dry = frame[ch];
            const float effect = carried ? carriedEffect (ch, dry) : heldFrom[(size_t) (ch % 2)];
            const float wet = landed (effect, dry);

            lastHeard[(size_t) (ch % 2)] = wet;
            frame[ch] = onOff.mixOf (0.0f, wet);
        }

        if (carried)
            handOverDone = std::min (fadeLength, handOverDone + 1);

        ++samplesLanded;
        landingMovesOn();
        effectHeard = landing != Landing::none;
    }

    //==============================================================================
    // The landing: where the wet signal leaves the effect it fades over 10 ms
    // to what follows instead of jumping. At the end of the capture it fades
    // from voice B carried on at the speed it had reached (the captured audio
    // is still there to read); where a cycle, a re-alignment or a stop cuts the
    // effect short, from the last value heard, held.
    enum class Landing { none, onVoiceB, fromHeldValue };

    void landWhatIsHeard()
    {
        if (effectHeard)
            landFrom (lastHeard);
    }

    void landFrom (std::array<float, 2> values)
    {
        heldFrom = values;
        landing = Landing::fromHeldValue;
        landingDone = 0;
        samplesLanded = 0;
    }

    // Past the end of the capture voice B runs on at its last speed, held at
    // the last captured sample rather than running into the part of the
    // buffer this cycle never wrote; voice A stays at rest, and the hand-over
    // and the slice window carry on as they stood. Nothing lands where the
    // window's fade out had already made the capture dry.
    void carryVoiceBOn()
    {
        if (! sliceFade.rising && sliceFade.place == 0)
            return;

        const int last = captureLength - 2;
        carriedFrom = voiceBReadsAt (curvesNow, last);
        carriedSpeed = last > 0 ? carriedFrom - voiceBReadsAt (curvesNow, last - 1) : 0.0f;

        landing = Landing::onVoiceB;
        landingDone = 0;
        samplesLanded = 0;
    }

    float carriedEffect (int ch, float dry) const
    {
        const auto lastCaptured = (float) std::max (0, captureLength - 2);
        const float position = std::clamp (carriedFrom + carriedSpeed * (float) (samplesLanded + 1), 0.0f, lastCaptured);
        const float b = readCapture (ch, position);

        float voice = b;
        if (handOverDone < fadeLength)
            voice = ReferenceSound::fadeBetween (readCapture (ch, restingRead (curvesNow)), b, (float) handOverDone / (float) fadeLength);

        return sliceFade.mixOf (dry, ReferenceSound::saturate (voice));
    }

    // This sample of the landing fade, from the effect to what follows; its
    // last sample is what follows itself.
    float landed (float from, float to) const
    {
        return landingDone < fadeLength ? ReferenceSound::fadeBetween (from, to, (float) landingDone / (float) fadeLength) : to;
    }

    void landingMovesOn()
    {
        if (landingDone >= fadeLength)
            landing = Landing::none;

        ++landingDone;
    }

    //==============================================================================
    double rateForTimeline = 44100.0; // the timeline counts in the host's own rate
    float rate = 44100.0f;
    int channels = 0;
    int fadeLength = 441;
    float tempo = ReferenceSound::usualBpm;

    // The capture: one row per channel, the current Speed division long.
    std::vector<std::vector<float>> capture;
    int captureLength = 0;

    // Where the current cycle is: its length and the samples played of it, of
    // its offset wait and of its capture.
    int cycleLength = 0, cycleSamples = 0, waited = 0, written = 0;
    bool tailReached = false;
    bool dryToCycleEnd = false; // a cycle lined up part-way plays dry to its end

    // The song's timeline, the current cycle's boundary on it, and the host's last position.
    bool timelineKnown = false;
    double timelineFrom = 0.0, timelinePerSample = 0.0, cycleBoundary = 0.0;
    std::int64_t samplesOnTimeline = 0;
    struct HostWord
    {
        bool heard = false;
        double position = 0.0, perSample = 0.0;
        std::int64_t samplesSince = 0;
        int blockLength = 0; // of the block the position came with
    };

    HostWord lastWord;

    // Depth and Shape as the voices follow them.
    Curves curvesNow, curvesBefore;
    bool curvesTaken = false;
    int morphDone = 441;

    // The fades of one cycle, and ON's across cycles.
    int handOverDone = 0;
    TurningFade sliceFade, onOff;
    bool onOffWaitsForFirstSample = true;

    // The landing, and what the wet signal last was (each channel by its parity).
    Landing landing = Landing::none;
    int landingDone = 0, samplesLanded = 0;
    std::array<float, 2> heldFrom {}, lastHeard {};
    float carriedFrom = 0.0f, carriedSpeed = 0.0f;
    bool effectHeard = false;
    bool playedSinceStop = false;
};
