#pragma once

// Part of Spindrel.h, which includes it at its end.
//
// The cycle's plan: where each cycle starts on the host's grid, and how a
// playing block is cut into stretches in which the cycle's phase (offset
// wait, capture, tail) stays the same.

// Until playback starts there is no timeline: the stopped engine's cycle
// gets its length from the timeline when the first playing block starts it.
template <typename SampleType>
inline void Spindrel<SampleType>::_startNewCycle()
{
    _resetMainDelayBuffer();
    refreshLength = cycleClock.isRunning() ? cycleClock.startCycle (_cycleQuarters()) : lengthInSamples (refreshIndex);
    refreshCounter = 0;
    offsetCounter = 0;
    tailHasBegun = false;
    dryUntilCycleEnd = false;
    sliceSide = SliceSide::beforeCapture;

    for (auto* pair : { &voiceFaders, &sliceInFaders, &sliceOutFaders })
        for (auto& fader : *pair)
            fader.reset();
}

// Follows the host tempo, ignoring moves of less than a hundredth of a BPM.
// Returns true when the tempo changed.
template <typename SampleType>
inline bool Spindrel<SampleType>::_followTempo (float hostBpm, int hostBpmTimes100) noexcept
{
    if ((int) (bpm * 100.0f) == hostBpmTimes100)
        return false;

    bpm = hostBpm;
    return true;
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
inline void Spindrel<SampleType>::followHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100, int numSamples,
                                                  PositionAccuracy accuracy)
{
    switch (cycleClock.followHost (ppqPosition, hostBpm, numSamples))
    {
        case CycleClock::HostPosition::jumped:
            _alignToHostGrid (ppqPosition, hostBpm, hostBpmTimes100);
            startedOnRoundedPosition = accuracy == PositionAccuracy::rounded;
            roundedStart = cycleClock.position();
            return;
        case CycleClock::HostPosition::moved: startedOnRoundedPosition = false; _retargetCycleEnd(); return;
        case CycleClock::HostPosition::agrees: break;
    }

    if (startedOnRoundedPosition && accuracy == PositionAccuracy::exact)
    {
        startedOnRoundedPosition = false;

        if (cycleClock.settleStart (ppqPosition, cycleClock.position() - roundedStart, _cycleQuarters()))
            _retargetCycleEnd();
    }
}

// A position within the host's rounding of a boundary (either side) is on
// it, and this block's first sample starts the new cycle. Otherwise the
// rest of the current cycle plays dry, and the next cycle starts at the
// sample nearest the next boundary.
template <typename SampleType>
inline void Spindrel<SampleType>::_alignToHostGrid (double ppqPosition, double hostBpm, int hostBpmTimes100)
{
    _followTempo ((float) hostBpm, hostBpmTimes100);
    _landIfTheEffectIsHeard();

    cycleClock.start (ppqPosition, hostBpm);
    const bool onBoundary = cycleClock.snapToBoundary (_cycleQuarters());

    _startNewCycle();
    dryUntilCycleEnd = ! onBoundary;
}

template <typename SampleType>
inline double Spindrel<SampleType>::_cycleQuarters() const noexcept
{
    return Parameters::noteDivisions[(size_t) juce::jlimit (0, Parameters::numNoteDivisions - 1, (int) refreshIndex)].beats;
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
template <typename SampleType>
inline void Spindrel<SampleType>::processPlaying (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples,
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

// One stretch of samples in which the phase of the cycle, every branch and
// every fade stays as it is: the same steps a sample at a time would take,
// taken for the whole stretch. Returns how many samples it ran (at least one).
template <typename SampleType>
inline int Spindrel<SampleType>::_runStretch (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int start, int available,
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
    else if (const int wait = writeIndex == 0 ? _offsetWaitLeft (p.offset) : 0; wait > 0)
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
    curves.advance (n);
    return n;
}

// The offset wait lasts while offset / 100 x (R - 1) > offsetCounter, compared
// as floats, and only until the capture has begun: a later move of Offset
// places the next cycle's gesture, rather than cutting the running one off
// in the middle (that stepped by up to 30 x the dry signal's largest step).
// Returns how many more samples it holds for (the comparison only turns
// false once, so the first sample where it does is found by halving).
template <typename SampleType>
inline int Spindrel<SampleType>::_offsetWaitLeft (float offsetPercent) const noexcept
{
    const float limit = offsetPercent / 100.0f * (float) (refreshLength - 1);
    const auto waits = [limit] (int counter) { return limit > (float) counter; };

    if (! waits (offsetCounter))
        return 0;

    return _firstWhere (offsetCounter, juce::jmax (offsetCounter + 1, refreshLength), [&] (int c) { return ! waits (c); }) - offsetCounter;
}

// The first value in [from, to) where a predicate that turns true once (and
// stays true) holds; `to` when it never does there.
template <typename SampleType>
template <typename Predicate>
inline int Spindrel<SampleType>::_firstWhere (int from, int to, Predicate&& holds) noexcept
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
