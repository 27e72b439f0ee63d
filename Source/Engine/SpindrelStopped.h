#pragma once

// Part of Spindrel.h, which includes it at its end.
//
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
inline void Spindrel<SampleType>::processStopped (float hostBpm, int hostBpmTimes100)
{
    _followTempo (hostBpm, hostBpmTimes100);
    cycleClock.forget();
    curves.forget(); // no gesture plays while stopped: nothing to fade from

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
template <typename SampleType>
inline void Spindrel<SampleType>::processStoppedSlice (juce::AudioBuffer<SampleType>& working, int numWorkingChannels, int numSamples)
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
