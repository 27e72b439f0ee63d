#pragma once

// Part of Spindrel.h, which includes it at its end.
//
// The capture and its two voices: the driven input written into the capture
// buffer, read back by voice A (the stop) and voice B (the spin-up), handed
// over between them, saturated and cut by the slice window.

// The capture: a stretch that stays in one half of the buffer, on one side
// of the hand-over start and of the slice window's edge, and in which each
// fade either runs throughout or has run out.
template <typename SampleType>
inline int Spindrel<SampleType>::_captureAndReplay (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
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

    _crossSliceEdge (inWindow);
    const auto& sliceFader = inWindow ? sliceInFaders[0] : sliceOutFaders[0];
    if (handsOver)
        n = _limitToRamp (n, voiceFaders[0]);
    n = _limitToRamp (n, sliceFader);
    n = _limitToOnOffRamp (n, p.isOn);

    if (landing != Landing::none)
        n = landingFaders[0].callsLeftInRamp() > 0 ? _limitToRamp (n, landingFaders[0]) : 1; // the call that ends it

    // While depth or shape change, the voices read at the previous values fade
    // into those read at the current ones.
    const bool morphs = curves.isMorphing(); // the stretch ends with the fade
    const Gesture before = morphs ? Gesture (length, sampleRate, curves.previous().depth, curves.previous().shape, p.slice) : g;

    const bool voiceFades = handsOver && voiceFaders[0].callsLeftInRamp() > 0;
    const bool needsA = ! handsOver || voiceFades;
    const bool needsB = handsOver;
    const bool sliceFades = sliceFader.callsLeftInRamp() > 0;
    const bool needsEffect = inWindow || sliceFades; // past the fade out of the window it is dry
    const bool lands = landing != Landing::none && landingFaders[0].callsLeftInRamp() > 0;
    const int lastIndex = juce::jmax (0, length - 1);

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
            std::copy_n (working.getReadPointer (ch, start + done), m, mainDelayBuffer.getWritePointer (ch, w));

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

                    if (morphs)
                    {
                        if (firstHalf)
                            Stretch::read (buf, lastIndex, positionsBeforeA, m, voiceBefore);
                        else
                            std::fill (voiceBefore, voiceBefore + m, Stretch::readAt (buf, lastIndex, before.heldA));
                        Stretch::fade (voiceBefore, voiceA, _rampOf (curves.fade()), done, m, voiceA);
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
                        Stretch::fade (voiceBefore, voiceB, _rampOf (curves.fade()), done, m, voiceB);
                    }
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
template <typename SampleType>
inline void Spindrel<SampleType>::_shapeEffect (const float* voiceA, const float* voiceB, bool fromA, bool voiceFades, bool inWindow, bool sliceFades,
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

// The slice window's edges. The capture starts from the dry signal: outside
// the window (positive slice) it stays dry, inside it fades in. Each edge
// after that fades the other way, turning round from where the fade before
// it stands, so a window edge that comes while a fade still runs never jumps.
template <typename SampleType>
inline void Spindrel<SampleType>::_crossSliceEdge (bool inWindow) noexcept
{
    const auto side = inWindow ? SliceSide::inside : SliceSide::outside;

    if (side == sliceSide)
        return;

    for (size_t parity = 0; parity < 2; ++parity)
    {
        if (sliceSide == SliceSide::beforeCapture && ! inWindow)
        {
            sliceOutFaders[parity].startFrom (sliceOutFaders[parity].length());
            sliceOutFaders[parity].isFinished = true;
        }
        else if (sliceSide != SliceSide::beforeCapture)
        {
            (inWindow ? sliceInFaders : sliceOutFaders)[parity].turnRoundFrom ((inWindow ? sliceOutFaders : sliceInFaders)[parity]);
        }
    }

    sliceSide = side;
}
