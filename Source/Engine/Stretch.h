#pragma once

#include "CrossFader.h"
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

// The ramp a fader runs from where it stands.
inline Ramp rampOf (const CrossFader& fader) noexcept { return { fader.counter, fader.length() }; }

// Voice A's read positions over the first half, w = first, first + 1, ...
void readPositionsA (const Gesture& g, int first, int n, float* out) noexcept;

// Voice B's read positions over the second half.
void readPositionsB (const Gesture& g, int first, int n, float* out) noexcept;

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

void read (const float* __restrict buffer, int lastIndex, const float* __restrict positions, int n, float* __restrict out) noexcept;

// Voice B carried on past the end of the capture, so the gesture lands softly:
// from `start`, `speed` samples per sample, the first value at call number
// firstCall, and held at the last captured sample rather than running on into
// the part of the buffer this cycle never wrote.
void carriedPositions (float start, float speed, int firstCall, float lastCaptured, int n, float* out) noexcept;

// out = the fade from `from` to `to` over the ramp, from the ramp's k0-th call.
void fade (const float* from, const float* to, Ramp ramp, int k0, int n, float* out) noexcept;
void fadeFromConstant (float from, const float* to, Ramp ramp, int k0, int n, float* out) noexcept;
void fadeToConstant (const float* from, float to, Ramp ramp, int k0, int n, float* out) noexcept;

void saturate (const float* in, int n, float* out) noexcept;
} // namespace Stretch
