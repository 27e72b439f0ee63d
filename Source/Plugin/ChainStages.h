#pragma once

// The stages around the engine, over a buffer at a time: the input drive into
// the soft clip, and the output mix, level and trim into the soft clip.
namespace ChainStages
{
void drive (float* samples, int numSamples, float gain) noexcept;

// The same drive, also leaving a copy of the driven samples in `copy` (the
// engine's working row), in the one pass over the block.
void driveAndCopy (float* samples, float* copy, int numSamples, float gain) noexcept;

void mixOut (float* dryInOut, const float* wet, int numSamples, float mix, float gain, float trim) noexcept;

// The same stages while a control glides to a new value: a gain (and mix)
// for every sample.
void drive (float* samples, int numSamples, const float* gains) noexcept;
void driveAndCopy (float* samples, float* copy, int numSamples, const float* gains) noexcept;
void mixOut (float* dryInOut, const float* wet, int numSamples, const float* mix, const float* gains, float trim) noexcept;
} // namespace ChainStages
