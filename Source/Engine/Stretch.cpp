/*
 * Defines the per-stretch loops that Stretch.h declares. Each is marked SPINDREL_BUFFER_LOOP from
 * SimdDispatch.h and is a single pass writing out[k] for k in [0, n), with no branch between
 * samples except the clamps inside the formulas.
 */
#include "Stretch.h"

#include "SimdDispatch.h"

namespace Stretch
{
SPINDREL_BUFFER_LOOP void readPositionsA (const Gesture& g, int first, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = g.readAFirstHalf (first + k);
}

SPINDREL_BUFFER_LOOP void readPositionsB (const Gesture& g, int first, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = g.readBSecondHalf (first + k);
}

// The __restrict pointers promise that buffer, positions and out never overlap, so out may not be
// the positions array itself; each position still goes through readAt's clamp.
SPINDREL_BUFFER_LOOP void read (const float* __restrict buffer, int lastIndex, const float* __restrict positions, int n, float* __restrict out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = readAt (buffer, lastIndex, positions[k]);
}

SPINDREL_BUFFER_LOOP void carriedPositions (float start, float speed, int firstCall, float lastCaptured, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float r = start + speed * (float) (firstCall + k);
        // Held to [0, lastCaptured]: start 10, speed 0.5 and firstCall 4 give r = 12 at k = 0,
        // which reads as 11 when lastCaptured is 11. A NaN r passes both tests and is left for
        // readAt, which sends it to the start.
        out[k] = r < 0.0f ? 0.0f : (lastCaptured < r ? lastCaptured : r);
    }
}

SPINDREL_BUFFER_LOOP void fade (const float* from, const float* to, Ramp ramp, int k0, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float t = ramp.t (k0 + k);
        out[k] = (1.0f - t) * from[k] + t * to[k];
    }
}

SPINDREL_BUFFER_LOOP void fadeFromConstant (float from, const float* to, Ramp ramp, int k0, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float t = ramp.t (k0 + k);
        out[k] = (1.0f - t) * from + t * to[k];
    }
}

SPINDREL_BUFFER_LOOP void fadeToConstant (const float* from, float to, Ramp ramp, int k0, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        const float t = ramp.t (k0 + k);
        out[k] = (1.0f - t) * from[k] + t * to;
    }
}

SPINDREL_BUFFER_LOOP void saturate (const float* in, int n, float* out) noexcept
{
    for (int k = 0; k < n; ++k)
        out[k] = Saturation::saturate (in[k]);
}
} // namespace Stretch
