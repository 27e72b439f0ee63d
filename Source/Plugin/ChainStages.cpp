/*
 * Defines the buffer stages that ChainStages.h declares, in two sets: one with a single gain and
 * mix for the whole block, and one taking a value per sample while a control glides. Every result
 * passes through Spindrel<float>::softClip.
 */
#include "ChainStages.h"

#include "SimdDispatch.h"
#include "Spindrel.h"

namespace ChainStages
{
SPINDREL_BUFFER_LOOP void drive (float* samples, int numSamples, float gain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = Spindrel<float>::softClip (samples[i] * gain);
}

SPINDREL_BUFFER_LOOP void driveAndCopy (float* samples, float* copy, int numSamples, float gain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float driven = Spindrel<float>::softClip (samples[i] * gain);
        samples[i] = driven;
        copy[i] = driven;
    }
}

SPINDREL_BUFFER_LOOP void mixOut (float* dryInOut, const float* wet, int numSamples, float mix, float gain, float trim) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        float v = (1.0f - mix) * dryInOut[i] + mix * wet[i];
        // Gain and trim are applied in two multiplications rather than as one product, which could
        // round differently.
        v = v * gain;
        v = v * trim;
        dryInOut[i] = Spindrel<float>::softClip (v);
    }
}
SPINDREL_BUFFER_LOOP void drive (float* samples, int numSamples, const float* gains) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = Spindrel<float>::softClip (samples[i] * gains[i]);
}

SPINDREL_BUFFER_LOOP void driveAndCopy (float* samples, float* copy, int numSamples, const float* gains) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float driven = Spindrel<float>::softClip (samples[i] * gains[i]);
        samples[i] = driven;
        copy[i] = driven;
    }
}

SPINDREL_BUFFER_LOOP void mixOut (float* dryInOut, const float* wet, int numSamples, const float* mix, const float* gains, float trim) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Mix 0 keeps the dry sample and 1 keeps the wet; at mix 0.25 the sum is 0.75 dry plus
        // 0.25 wet, before gains[i] and trim.
        float v = (1.0f - mix[i]) * dryInOut[i] + mix[i] * wet[i];
        v = v * gains[i];
        v = v * trim;
        dryInOut[i] = Spindrel<float>::softClip (v);
    }
}
} // namespace ChainStages
