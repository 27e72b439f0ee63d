#pragma once

#include "Gesture.h"
#include "Saturation.h"

#include <algorithm>

// The engine's per-sample arithmetic, over a stretch of samples in which
// nothing changes but the sample itself: plain loops over small arrays, with
// every decision taken before the loop, so the compiler can run several
// samples at once. Each formula is the one the per-sample step uses, in the
// same order, so a stretch gives the same bits as that many single steps.
namespace Stretch
{
// Samples are worked in chunks of this many, in arrays on the stack.
inline constexpr int chunk = 64;

// A fade over the stretch: the k-th sample is the fader's value at its
// (start + k)-th call, (1 - t) from + t to with t = (start + k) / length.
struct Ramp
{
    int start = 0, length = 1;

    float t (int k) const noexcept { return (float) (start + k) / (float) length; }
};

// Voice A's read positions over the first half, w = first, first + 1, ...
inline void readPositionsA (const Gesture& g, int first, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = g.readAFirstHalf (first + k);
}

// Voice B's read positions over the second half.
inline void readPositionsB (const Gesture& g, int first, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = g.readBSecondHalf (first + k);
}

// Linear interpolation at r, held inside [0, lastIndex]; an integral position
// reads that sample exactly. The captured audio is finite, so the weight of
// zero at an integral position leaves the sample itself.
inline float readAt (const float* buffer, int lastIndex, float r) noexcept
{
    r = r > 0.0f ? r : 0.0f; // NaN reads the start
    r = r < (float) lastIndex ? r : (float) lastIndex;
    const int i0 = (int) r;
    const int i1 = i0 < lastIndex ? i0 + 1 : lastIndex;
    const float a = buffer[i0];
    const float b = buffer[i1];
    return a + (b - a) * (r - (float) i0);
}

inline void read (const float* buffer, int lastIndex, const float* positions, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = readAt (buffer, lastIndex, positions[k]);
}

// out = the fade from `from` to `to` over the ramp, from the ramp's k0-th call.
inline void fade (const float* from, const float* to, Ramp ramp, int k0, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float t = ramp.t (k0 + k);
        out[k] = (1.0f - t) * from[k] + t * to[k];
    }
}

inline void fadeFromConstant (float from, const float* to, Ramp ramp, int k0, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float t = ramp.t (k0 + k);
        out[k] = (1.0f - t) * from + t * to[k];
    }
}

inline void fadeToConstant (const float* from, float to, Ramp ramp, int k0, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float t = ramp.t (k0 + k);
        out[k] = (1.0f - t) * from[k] + t * to;
    }
}

inline void saturate (const float* in, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = Saturation::saturate (in[k]);
}
} // namespace Stretch
