#pragma once

#include <algorithm>

// A continuous control's value as the sound follows it: a new value is
// reached over 10 ms in a straight line, a step a sample, from wherever the
// value stood, so automation and a turned knob never step the output. Once
// there it is the new value itself, so a control left alone gives exactly the
// samples it gave before it was ever moved.
//
// The first value after prepare() is taken at once: nothing has been heard
// yet to glide from.
class ParameterRamp
{
public:
    // The ramp lasts as long as every other fade in the plug-in (441 samples
    // at 44.1 kHz, 480 at 48 kHz).
    void prepare (float sampleRate) noexcept
    {
        length = std::max (1, (int) (sampleRate * 0.01f));
        done = length;
        heard = false;
    }

    void setTarget (float value) noexcept
    {
        if (! heard)
        {
            snapTo (value);
            return;
        }

        if (value == to)
            return;

        from = valueAt (0);
        to = value;
        done = 0;
    }

    void snapTo (float value) noexcept
    {
        from = to = value;
        done = length;
        heard = true;
    }

    bool isRamping() const noexcept { return done < length; }

    // Samples until the value stands at its target.
    int samplesLeft() const noexcept { return length - done; }

    // The value k samples from now.
    float valueAt (int k) const noexcept
    {
        const int step = done + k;

        if (step >= length)
            return to;

        const float t = (float) step / (float) length;
        return from + (to - from) * t;
    }

    float target() const noexcept { return to; }

    // Fills out[0, n) with the values of the next n samples.
    void values (int n, float* out) const noexcept
    {
        for (int k = 0; k < n; ++k)
            out[k] = valueAt (k);
    }

    void advance (int samples) noexcept { done = std::min (length, done + std::max (0, samples)); }

private:
    float from = 0.0f, to = 0.0f;
    int length = 441, done = 441;
    bool heard = false;
};
