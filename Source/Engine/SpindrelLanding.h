#pragma once

// Part of Spindrel.h, which includes it at its end.
//
// The landing: where the wet signal leaves the capture, it fades over 10 ms
// from the effect to what follows instead of jumping.

// While the landing fade runs: from voice B carried on (in the tail) or from
// the last effect value held (after a cycle start), to the dry signal.
template <typename SampleType>
inline int Spindrel<SampleType>::_passThroughLanding (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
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

template <typename SampleType>
inline void Spindrel<SampleType>::_landIfTheEffectIsHeard()
{
    if (! wetIsEffect)
        return;

    landingFrom = lastWet;
    _beginLanding (Landing::fromHeldValue);
}

template <typename SampleType>
inline void Spindrel<SampleType>::_landOnVoiceB (int length, const BlockParameters& p)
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

template <typename SampleType>
inline void Spindrel<SampleType>::_beginLanding (Landing from)
{
    landing = from;
    samplesSinceLanding = 0;

    for (auto& fader : landingFaders)
        fader.reset();
}

// Every channel's fader runs in step, so the first one says when all are done.
template <typename SampleType>
inline void Spindrel<SampleType>::_endLandingWhenFaded() noexcept
{
    if (landing != Landing::none && landingFaders[0].isFinished)
        landing = Landing::none;
}

// Preparing again starts from the dry signal.
template <typename SampleType>
inline void Spindrel<SampleType>::_forgetLanding() noexcept
{
    landing = Landing::none;
    wetIsEffect = false;
    lastWet = {};
}
