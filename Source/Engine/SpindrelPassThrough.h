#pragma once

// Part of Spindrel.h, which includes it at its end.
//
// The dry stretches and the ON switch's stage, which every wet sample passes
// through on its way out.

// The dry stretches (offset wait, tail, a re-aligned cycle's remainder): the
// driven input through the on/off stage, and the landing fade if one runs.
template <typename SampleType>
inline int Spindrel<SampleType>::_passThrough (juce::AudioBuffer<SampleType>& working, int channels, int start, int n, const BlockParameters& p)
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

template <typename SampleType>
inline int Spindrel<SampleType>::_limitToRamp (int n, const CrossFader& fader) noexcept
{
    const int left = fader.callsLeftInRamp();
    return left > 0 ? juce::jmin (n, left) : n;
}

// The on/off stage: on fades the wet signal in from silence, off fades it out to silence.
template <typename SampleType>
inline void Spindrel<SampleType>::_onOffStage (const float* in, float* out, int n, int ch, bool on) const noexcept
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

// The on/off stage for a chunk that starts `k0` samples into its stretch.
template <typename SampleType>
inline void Spindrel<SampleType>::_onOffStageAt (const float* in, float* out, int k0, int n, int ch, bool on) const noexcept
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

template <typename SampleType>
inline void Spindrel<SampleType>::_advanceOnOff (int n, int channels, bool on) noexcept
{
    auto& running = on ? onFaders : offFaders;
    auto& other = on ? offFaders : onFaders;

    for (int parity = 0; parity < juce::jmin (2, channels); ++parity)
        running[(size_t) parity].skip (n);

    for (auto& fader : other)
        fader.reset();
}

// The gain the on/off stage last gave, so that a landing at a stop fades
// from what was heard.
template <typename SampleType>
inline float Spindrel<SampleType>::_onOffGain (size_t parity) const noexcept
{
    const auto& fader = onOffWasOn ? onFaders[parity] : offFaders[parity];
    const float t = fader.isFinished ? 1.0f : (float) juce::jmax (0, fader.counter - 1) / (float) juce::jmax (1, fader.length());
    return onOffWasOn ? t : 1.0f - t;
}

template <typename SampleType>
inline void Spindrel<SampleType>::_standOnOffAtFullGain() noexcept
{
    onOffWasOn = true;

    for (size_t parity = 0; parity < 2; ++parity)
    {
        onFaders[parity].startFrom (onFaders[parity].length());
        onFaders[parity].isFinished = true;
        offFaders[parity].reset();
    }
}
