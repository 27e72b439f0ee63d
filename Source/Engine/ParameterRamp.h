#pragma once

#include "CrossFader.h"

#include <algorithm>

// A continuous control's value as the sound follows it: a new value is
// reached over the plug-in's 10 ms fade in a straight line, a step a sample,
// from wherever the value stood, so automation and a turned knob never step
// the output. Once there it is the new value itself, so a control left alone
// gives exactly the samples it gave before it was ever moved.
//
// The first value after prepare() is taken at once: nothing has been heard
// yet to glide from.
class ParameterRamp
{
public:
    void prepare (float sampleRate) noexcept
    {
        fade.sampleRate = sampleRate;
        _finish();
        heard = false;
    }

    void setTarget (float value) noexcept
    {
        if (! heard)
        {
            from = to = value;
            _finish();
            heard = true;
            return;
        }

        if (value == to)
            return;

        from = valueAt (0);
        to = value;
        fade.reset();
    }

    bool isRamping() const noexcept { return fade.callsLeftInRamp() > 0; }

    // Samples until the value stands at its target.
    int samplesLeft() const noexcept { return fade.callsLeftInRamp(); }

    // The value k samples from now.
    float valueAt (int k) const noexcept { return k < fade.callsLeftInRamp() ? fade.rampValue (k, from, to) : to; }

    float target() const noexcept { return to; }

    // Fills out[0, n) with the values of the next n samples.
    void values (int n, float* out) const noexcept
    {
        for (int k = 0; k < n; ++k)
            out[k] = valueAt (k);
    }

    void advance (int samples) noexcept { fade.skip (samples); }

private:
    void _finish() noexcept
    {
        fade.startFrom (fade.length());
        fade.isFinished = true;
    }

    CrossFader fade;
    float from = 0.0f, to = 0.0f;
    bool heard = false;
};
