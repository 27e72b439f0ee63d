#pragma once

// Part of Spindrel.h, which includes it at its end.
//
// The capture storage: reserved in prepare() for the longest division at the
// slowest tempo, so that every later resize fits in it and the audio thread
// does not allocate. Reserving also writes every page of it (clear() zeroes
// it), so the first playing block does not fault them in.

template <typename SampleType>
inline void Spindrel<SampleType>::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = (float) newSampleRate;
    numChannels = newNumChannels;

    for (auto* pair : { &voiceFaders, &sliceInFaders, &sliceOutFaders, &onFaders, &offFaders, &landingFaders })
        for (auto& fader : *pair)
            fader.sampleRate = sampleRate;

    curves.prepare (sampleRate);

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

// A division's length in samples at the engine's tempo and rate, evaluated
// left to right in single precision and truncated. Zero when the result is
// not a usable length.
template <typename SampleType>
inline int Spindrel<SampleType>::lengthInSamples (int divisionIndex) const noexcept
{
    const float beats = noteDivisionFactors[(size_t) juce::jlimit (0, Parameters::numNoteDivisions - 1, divisionIndex)];
    const float length = 60.0f / bpm * beats * sampleRate;
    return (length >= 0.0f && length < (float) std::numeric_limits<int>::max()) ? (int) length : 0;
}

// A new capture starts at the buffer's start. What the last one left
// there is never heard: every read lies at or behind the sample just
// written, so the buffer is overwritten as it is read, and clearing it
// (up to 12 MB at 192 kHz, in one block) would change no sample.
template <typename SampleType>
inline void Spindrel<SampleType>::_resetMainDelayBuffer()
{
    const int length = lengthInSamples (speedIndex);

    if (numChannels > 0 && length > 0 && length <= maximumCaptureLength)
        _resizeCapture (numChannels, length);
    else
        mainDelayBuffer.clear(); // no usable length: the old capture stays, emptied

    writeIndex = 0;
}

template <typename SampleType>
inline void Spindrel<SampleType>::_reserveCaptureStorage()
{
    capturePerChannelCapacity = 0;

    if (numChannels <= 0)
        return;

    const float longest = 60.0f / reservedDownToBpm * noteDivisionFactors.back() * sampleRate;
    const int reserve = longest >= 1.0f ? (int) std::min (longest, (float) maximumCaptureLength) : 0;

    if (reserve > 0)
        _resizeCapture (numChannels, reserve);

    // Only the storage is reserved: the capture itself starts empty, so a
    // division too short for one sample leaves it empty (pass-through)
    // rather than running the gesture over the reserved length.
    mainDelayBuffer.setSize (numChannels, 0, false, false, true);
}

// Reuses the storage whenever it is large enough. Growing allocates a fresh
// buffer first, so if that fails the old one is still intact and in use.
template <typename SampleType>
inline void Spindrel<SampleType>::_resizeCapture (int channels, int length)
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

        // Written sample by sample (clear() may skip a buffer it thinks is
        // clear), so every page is in memory before the audio thread needs it.
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::clear (grown.getWritePointer (ch), length);
        mainDelayBuffer = std::move (grown);
        capturePerChannelCapacity = length;
    }
    catch (const std::bad_alloc&)
    {
    }
}
