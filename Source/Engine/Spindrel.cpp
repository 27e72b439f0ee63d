#include "Spindrel.h"

#include "Gesture.h"
#include "Stretch.h"

#include <limits>
#include <type_traits>

// How a playing block runs: the host's grid places the cycles (followHostGrid),
// then runStretch() cuts the block into stretches in which the cycle's phase
// (a re-aligned cycle's dry remainder, the offset wait, the capture, the tail),
// every branch and every fade stays the same, and hands each to the part of
// the chain that plays it: the same steps a sample at a time would take,
// taken for the whole stretch.

template <typename SampleType>
void Spindrel<SampleType>::prepare (double newSampleRate, int newNumChannels)
{
    rate = (float) newSampleRate;
    numChannels = newNumChannels;

    voices.prepare (rate);
    sliceWindow.prepare (rate);
    onOff.prepare (rate);
    landing.prepare (rate);
    curves.prepare (rate);

    // Storage for the longest division at the slowest tempo the engine plays.
    const float longest = 60.0f / reservedDownToBpm * (float) Parameters::noteDivisions.back().beats * rate;
    captured.reserve (numChannels, longest >= 1.0f ? (int) std::min (longest, (float) maximumCaptureLength) : 0);

    cycleClock.prepare (newSampleRate);
    startNewCycle();
    landing.forget();
    onOff.reset (isOn);
    playedSinceStop = false;
}

// Evaluated left to right in single precision and truncated.
template <typename SampleType>
int Spindrel<SampleType>::divisionLength (int divisionIndex, float bpm, float sampleRate) noexcept
{
    const auto beats = (float) Parameters::noteDivisions[(size_t) juce::jlimit (0, Parameters::numNoteDivisions - 1, divisionIndex)].beats;
    const float length = 60.0f / bpm * beats * sampleRate;
    return (length >= 0.0f && length < (float) std::numeric_limits<int>::max()) ? (int) length : 0;
}

//==============================================================================
// The cycles on the song's timeline.

// Until playback starts there is no timeline: the stopped engine's cycle
// gets its length from the timeline when the first playing block starts it.
template <typename SampleType>
void Spindrel<SampleType>::startNewCycle()
{
    captured.startNew (numChannels, lengthInSamples (speedIndex));
    refreshLength = cycleClock.isRunning() ? cycleClock.startCycle (cycleQuarters()) : lengthInSamples (refreshIndex);
    refreshCounter = 0;
    offsetCounter = 0;
    tailHasBegun = false;
    dryUntilCycleEnd = false;
    voices.reset();
    sliceWindow.reset();
}

// Follows the host tempo, ignoring moves of less than a hundredth of a BPM.
template <typename SampleType>
bool Spindrel<SampleType>::followTempo (float hostBpm, int hostBpmTimes100) noexcept
{
    if ((int) (tempo * 100.0f) == hostBpmTimes100)
        return false;

    tempo = hostBpm;
    return true;
}

template <typename SampleType>
double Spindrel<SampleType>::cycleQuarters() const noexcept
{
    return Parameters::noteDivisions[(size_t) juce::jlimit (0, Parameters::numNoteDivisions - 1, (int) refreshIndex)].beats;
}

// Keeps the cycles on the host's bar grid. Called before a playing block
// whose first sample lies at ppqPosition quarter notes from the project
// start, at a tempo of hostBpm. Cycle boundaries lie on whole multiples of
// the refresh division's length in quarter notes, counted from position 0.
//
// The engine re-aligns at the first playing block with a position after
// preparation or a stopped block, and where the position jumps (a loop, a
// locate): where it is further than the host's rounding both from its own
// timeline and from the host's last position moved on by the samples played
// since, at the old tempo, the new one or a step anywhere between (a tempo
// change inside a host's block is no locate). Between re-alignments the
// timeline runs on by itself, through blocks without a position too; a
// tempo change moves the current cycle's end to where its boundary now
// falls. numSamples is the length of the block the position comes with.
//
// A re-alignment on a position the host rounded (PositionAccuracy::rounded)
// is settled by the first exact position after it, if the tempo held: the
// timeline goes where a re-alignment on the exact position would have put
// it, and the running cycle's end moves with it.
template <typename SampleType>
void Spindrel<SampleType>::followHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100, int numSamples,
                                           PositionAccuracy accuracy)
{
    switch (cycleClock.followHost (ppqPosition, hostBpm, numSamples))
    {
        case CycleClock::HostPosition::jumped:
            alignToHostGrid (ppqPosition, hostBpm, hostBpmTimes100);
            startedOnRoundedPosition = accuracy == PositionAccuracy::rounded;
            roundedStart = cycleClock.position();
            return;
        case CycleClock::HostPosition::moved: startedOnRoundedPosition = false; retargetCycleEnd(); return;
        case CycleClock::HostPosition::agrees: break;
    }

    if (startedOnRoundedPosition && accuracy == PositionAccuracy::exact)
    {
        startedOnRoundedPosition = false;

        if (cycleClock.settleStart (ppqPosition, cycleClock.position() - roundedStart, cycleQuarters()))
            retargetCycleEnd();
    }
}

// A position within the host's rounding of a boundary (either side) is on
// it, and this block's first sample starts the new cycle. Otherwise the
// rest of the current cycle plays dry, and the next cycle starts at the
// sample nearest the next boundary.
template <typename SampleType>
void Spindrel<SampleType>::alignToHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100)
{
    followTempo ((float) hostBpm, hostBpmTimes100);
    landing.landIfTheEffectIsHeard();

    cycleClock.start (ppqPosition, hostBpm);
    const bool onBoundary = cycleClock.snapToBoundary (cycleQuarters());

    startNewCycle();
    dryUntilCycleEnd = ! onBoundary;
}

//==============================================================================
// A playing block.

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
template <typename SampleType>
void Spindrel<SampleType>::processPlaying (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples,
                                           double hostBpm, int hostBpmTimes100)
{
    // The first playing block after preparation or a stop starts the cycle
    // anew, with the capture at the speed the parameters now hold: settings a
    // host gives after preparing (an LV2 host's control ports at its first
    // block, a project's state) are heard from the first gesture.
    if (! cycleClock.isRunning())
    {
        cycleClock.start (0.0, hostBpm);
        startNewCycle();
    }
    else if (cycleClock.followTempo (hostBpm))
    {
        retargetCycleEnd();
    }

    const BlockParameters parameters { isOn, depth, shape, offset, slice };
    playedSinceStop = true;
    onOff.follow (parameters.isOn);

    for (int i = 0; i < numSamples;)
        i += runStretch (working, numWorkingChannels, i, numSamples - i, parameters, hostBpm, hostBpmTimes100);
}

// One stretch of samples in which the phase of the cycle, every branch and
// every fade stays as it is. Returns how many samples it ran (at least one).
template <typename SampleType>
int Spindrel<SampleType>::runStretch (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int start, int available,
                                      const BlockParameters& block, double hostBpm, int hostBpmTimes100)
{
    // Depth and shape as the voices follow them (a change cross-fades). A
    // stretch ends where such a fade does, so a change waiting for it starts
    // on the very next sample.
    curves.follow ({ block.depth, block.shape });
    if (curves.isMorphing())
        available = juce::jmin (available, curves.samplesLeft());
    BlockParameters p = block;
    p.depth = curves.current().depth;
    p.shape = curves.current().shape;

    if (refreshCounter >= refreshLength)
    {
        landing.landIfTheEffectIsHeard();
        startNewCycle();
    }

    // A new tempo normally waits for the next cycle; a cycle that has not run
    // a sample yet is simply restarted at the new tempo.
    if (followTempo ((float) hostBpm, hostBpmTimes100) && refreshCounter == 0)
        startNewCycle();

    const int length = captured.length();
    const int channels = juce::jmin (numWorkingChannels, captured.numChannels());
    const int writeIndex = captured.position();
    int n = juce::jmin (available, juce::jmax (1, refreshLength - refreshCounter));

    if (dryUntilCycleEnd)
    {
        n = passThrough (working, channels, start, n, p);
    }
    else if (const int wait = writeIndex == 0 ? offsetWaitLeft (p.offset) : 0; wait > 0)
    {
        n = passThrough (working, channels, start, juce::jmin (n, wait), p);
        offsetCounter += n;
    }
    else if (writeIndex >= length - 1)
    {
        if (writeIndex > 0 && ! tailHasBegun)
            landOnVoiceB (length, p);

        tailHasBegun = true;
        n = passThrough (working, channels, start, n, p);
    }
    else
    {
        n = captureAndReplay (working, channels, start, juce::jmin (n, length - 1 - writeIndex), p);
    }

    refreshCounter += n;
    cycleClock.advance (n);
    curves.advance (n);
    return n;
}

// The first value in [from, to) where a predicate that turns true once (and
// stays true) holds; `to` when it never does there.
template <typename Predicate>
static int firstWhere (int from, int to, Predicate&& holds) noexcept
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

// The offset wait lasts while offset / 100 x (R - 1) > offsetCounter, compared
// as floats, and only until the capture has begun: a later move of Offset
// places the next cycle's gesture, rather than cutting the running one off
// in the middle (that stepped by up to 30 x the dry signal's largest step).
// Returns how many more samples it holds for.
template <typename SampleType>
int Spindrel<SampleType>::offsetWaitLeft (float offsetPercent) const noexcept
{
    const float limit = offsetPercent / 100.0f * (float) (refreshLength - 1);
    const auto waits = [limit] (int counter) { return limit > (float) counter; };

    if (! waits (offsetCounter))
        return 0;

    return firstWhere (offsetCounter, juce::jmax (offsetCounter + 1, refreshLength), [&] (int c) { return ! waits (c); }) - offsetCounter;
}

//==============================================================================
// The capture and its two voices: the driven input written into the capture,
// read back by voice A (the stop) and voice B (the spin-up), handed over
// between them, saturated and cut by the slice window. A stretch stays in
// one half of the capture, on one side of the hand-over start and of the
// slice window's edge, and each fade in it either runs throughout or has run out.
template <typename SampleType>
int Spindrel<SampleType>::captureAndReplay (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
{
    static_assert (std::is_same_v<SampleType, float>, "the capture runs in single precision");

    const int length = captured.length();
    const Gesture g (length, rate, p.depth, p.shape, p.slice);
    const int w0 = captured.position();

    const bool firstHalf = g.isFirstHalf (w0);
    const bool handsOver = g.handsOver (w0);
    const bool inWindow = g.inSliceWindow (w0);

    if (firstHalf)
        n = juce::jmin (n, firstWhere (w0, w0 + n, [&] (int w) { return ! g.isFirstHalf (w); }) - w0);
    if (! handsOver)
        n = juce::jmin (n, g.handOverStart - w0);
    n = juce::jmin (n, firstWhere (w0, w0 + n, [&] (int w) { return g.inSliceWindow (w) != inWindow; }) - w0);

    sliceWindow.cross (inWindow);
    if (handsOver)
        n = voices.limit (n);
    n = sliceWindow.limit (n);
    n = onOff.limit (n, p.isOn);

    if (landing.isRunning())
        n = landing.limit (n);

    // While depth or shape change, the voices read at the previous values fade
    // into those read at the current ones.
    const bool morphs = curves.isMorphing(); // the stretch ends with the fade
    const Gesture before = morphs ? Gesture (length, rate, curves.previous().depth, curves.previous().shape, p.slice) : g;

    const bool voiceFades = handsOver && voices.fades();
    const bool needsA = ! handsOver || voiceFades;
    const bool needsB = handsOver;
    const bool needsEffect = inWindow || sliceWindow.fades(); // past the fade out of the window it is dry
    const bool lands = landing.isRunning() && landing.fades();
    const int lastIndex = captured.lastIndex();
    const auto morph = Stretch::rampOf (curves.fade());

    float positionsA[Stretch::chunk], positionsB[Stretch::chunk], voiceA[Stretch::chunk], voiceB[Stretch::chunk];
    float positionsBeforeA[Stretch::chunk], positionsBeforeB[Stretch::chunk], voiceBefore[Stretch::chunk];
    float wet[Stretch::chunk];

    for (int done = 0; done < n; done += Stretch::chunk)
    {
        const int m = juce::jmin (Stretch::chunk, n - done);
        const int w = w0 + done;

        // The reads never reach past the sample being written, so the
        // whole chunk can be captured first.
        for (int ch = 0; ch < channels; ++ch)
            captured.write (ch, working.getReadPointer (ch, start + done), done, m);

        if (needsEffect && needsA && firstHalf)
            Stretch::readPositionsA (g, w, m, positionsA);
        if (needsEffect && needsB && ! firstHalf)
            Stretch::readPositionsB (g, w, m, positionsB);
        if (needsEffect && morphs && needsA && firstHalf)
            Stretch::readPositionsA (before, w, m, positionsBeforeA);
        if (needsEffect && morphs && needsB && ! firstHalf)
            Stretch::readPositionsB (before, w, m, positionsBeforeB);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = working.getWritePointer (ch, start + done);
            const float* buf = captured.channel (ch);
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

                    if (morphs)
                    {
                        if (firstHalf)
                            Stretch::read (buf, lastIndex, positionsBeforeA, m, voiceBefore);
                        else
                            std::fill (voiceBefore, voiceBefore + m, Stretch::readAt (buf, lastIndex, before.heldA));
                        Stretch::fade (voiceBefore, voiceA, morph, done, m, voiceA);
                    }
                }

                if (needsB)
                {
                    if (firstHalf)
                        std::fill (voiceB, voiceB + m, Stretch::readAt (buf, lastIndex, 0.0f));
                    else
                        Stretch::read (buf, lastIndex, positionsB, m, voiceB);

                    if (morphs && ! firstHalf)
                    {
                        Stretch::read (buf, lastIndex, positionsBeforeB, m, voiceBefore);
                        Stretch::fade (voiceBefore, voiceB, morph, done, m, voiceB);
                    }
                }

                shapeEffect (voiceA, voiceB, needsA, voiceFades, out, done, m, parity, wet);
            }
            else
            {
                std::copy_n (out, m, wet);
            }

            if (lands)
                landing.fadeFromHeld (wet, done, m, parity);

            landing.hear (parity, wet[m - 1]);
            onOff.process (wet, out, done, m, ch, p.isOn);
        }
    }

    if (handsOver)
        voices.advance (n, channels);
    sliceWindow.advance (n, channels);
    if (landing.isRunning())
        landing.advance (n, channels);

    if (channels > 0)
        onOff.advance (n, channels, p.isOn);

    captured.advance (n);
    landing.endWhenFaded();
    landing.setEffectHeard (landing.isRunning() || ! sliceWindow.leavesItDry());
    return n;
}

// The effect from the voices, for a chunk that starts `k0` samples into its
// stretch: voice A (or B) alone, or the hand-over fade between them, into
// the saturation, then the slice window.
template <typename SampleType>
void Spindrel<SampleType>::shapeEffect (const float* voiceA, const float* voiceB, bool fromA, bool voiceFades,
                                        const float* dry, int k0, int n, size_t parity, float* wet) const noexcept
{
    const float* voice = fromA ? voiceA : voiceB;

    if (voiceFades)
    {
        voices.blend (voiceA, voiceB, k0, n, parity, wet);
        voice = wet;
    }

    Stretch::saturate (voice, n, wet);
    sliceWindow.apply (dry, wet, k0, n, parity);
}

//==============================================================================
// The dry stretches (offset wait, tail, a re-aligned cycle's remainder): the
// driven input through the ON stage, and the landing fade if one runs.
template <typename SampleType>
int Spindrel<SampleType>::passThrough (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
{
    if (landing.isRunning())
        return passThroughLanding (working, channels, start, n, p);

    landing.setEffectHeard (false);

    if (channels == 0)
        return n;

    n = onOff.limit (n, p.isOn);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = working.getWritePointer (ch, start);
        landing.hear ((size_t) (ch % 2), x[n - 1]);
        onOff.process (x, x, 0, n, ch, p.isOn);
    }

    onOff.advance (n, channels, p.isOn);
    return n;
}

// While the landing runs: from voice B carried on (in the tail) or from the
// last effect value held (after a cycle start), to the dry signal.
template <typename SampleType>
int Spindrel<SampleType>::passThroughLanding (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
{
    const bool carried = landing.carriesVoiceB();
    const int length = captured.length();
    const Gesture g (length, rate, p.depth, p.shape, p.slice);

    n = landing.limit (n);
    n = onOff.limit (n, p.isOn);
    if (carried)
        n = sliceWindow.limit (voices.limit (n));

    const bool lands = landing.fades();
    const bool voiceFades = voices.fades();
    const int lastIndex = captured.lastIndex();
    const float lastCaptured = (float) juce::jmax (0, length - 2);

    float positionsB[Stretch::chunk], voiceA[Stretch::chunk], voiceB[Stretch::chunk], wet[Stretch::chunk];

    for (int done = 0; done < n; done += Stretch::chunk)
    {
        const int m = juce::jmin (Stretch::chunk, n - done);

        if (carried)
            landing.carriedPositions (done, lastCaptured, m, positionsB);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* out = working.getWritePointer (ch, start + done);
            const size_t parity = (size_t) (ch % 2);

            if (carried)
            {
                const float* buf = captured.channel (ch);
                Stretch::read (buf, lastIndex, positionsB, m, voiceB);

                if (voiceFades)
                    std::fill (voiceA, voiceA + m, Stretch::readAt (buf, lastIndex, g.heldA));

                shapeEffect (voiceA, voiceB, false, voiceFades, out, done, m, parity, wet);
            }
            else
            {
                std::fill (wet, wet + m, landing.heldValue (parity));
            }

            if (lands)
                landing.fadeOnto (wet, out, done, m, parity);
            else
                std::copy_n (out, m, wet);

            landing.hear (parity, wet[m - 1]);
            onOff.process (wet, out, done, m, ch, p.isOn);
        }
    }

    if (carried)
    {
        voices.advance (n, channels);
        sliceWindow.advance (n, channels);
    }
    landing.advance (n, channels);

    if (channels > 0)
        onOff.advance (n, channels, p.isOn);

    landing.endWhenFaded();
    landing.setEffectHeard (landing.isRunning());
    return n;
}

// Where the capture ends, voice B lands on the dry signal carried on at the
// speed it had reached, unless the slice window, as the capture last stood
// in it, has already faded it out.
template <typename SampleType>
void Spindrel<SampleType>::landOnVoiceB (int length, const BlockParameters& p)
{
    if (sliceWindow.leavesItDry())
        return;

    const Gesture gesture (length, rate, p.depth, p.shape, p.slice);
    const int last = length - 2; // the last captured position
    const float read = gesture.readB (last);
    landing.landOnVoiceB (read, last > 0 ? read - gesture.readB (last - 1) : 0.0f);
}

//==============================================================================
// The stopped transport: the driven input at full level, into which whatever
// was heard where the transport stopped lands.

// A block with the transport stopped: the cycle restarts, and it restarts
// at the host's tempo, so the first cycle that plays lands on the grid.
//
// A stopped transport passes the driven input at full level, whatever ON
// says. So where the transport stops, what was heard (a gesture, or ON's
// stage below full gain) lands on it as a cut-off gesture does, over the
// stopped blocks' driven input (see processStoppedSlice()); and ON's stage
// stands at full gain while stopped, so that playing again starts from there.
template <typename SampleType>
void Spindrel<SampleType>::processStopped (float hostBpm, int hostBpmTimes100)
{
    followTempo (hostBpm, hostBpmTimes100);
    cycleClock.forget();
    curves.forget(); // no gesture plays while stopped: nothing to fade from

    if (playedSinceStop && (landing.isEffectHeard() || onOff.gain (0) < 1.0f))
        landing.landAtStop (onOff.gain (0), onOff.gain (1));

    onOff.standAtFullGain();
    playedSinceStop = false;
    startNewCycle();
}

// Samples [0, numSamples) of a stopped block's working buffer: the driven
// input, into which a landing that still runs fades.
template <typename SampleType>
void Spindrel<SampleType>::processStoppedSlice (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples)
{
    for (int start = 0; landing.isRunning() && start < numSamples;)
    {
        const int n = landing.limit (numSamples - start);

        if (landing.fades())
            for (int ch = 0; ch < juce::jmin (numWorkingChannels, working.getNumChannels(), captured.numChannels()); ++ch)
                for (int done = 0; done < n; done += Stretch::chunk)
                    landing.fadeFromHeld (working.getWritePointer (ch, start + done), done, juce::jmin (Stretch::chunk, n - done),
                                          (size_t) (ch % 2));

        landing.advance (n, 2);
        landing.endWhenFaded();
        start += n;
    }
}

template class Spindrel<float>;
