#pragma once

// A 10 ms linear fade between two values, advanced one sample per call.
// The fade length follows the sample rate: 441 samples at 44.1 kHz, 480 at 48 kHz.
struct CrossFader
{
    float sampleRate = 44100.0f;
    float fadeTime = 0.01f;
    int counter = 0;
    bool isFinished = false;

    float process (float from, float to) noexcept
    {
        if (isFinished)
            return to;

        const int length = (int) (sampleRate * fadeTime);

        if (counter < length)
        {
            const float t = (float) counter / (float) length;
            ++counter;
            return (1.0f - t) * from + t * to;
        }

        isFinished = true;
        return to;
    }

    void reset() noexcept
    {
        counter = 0;
        isFinished = false;
    }
};
