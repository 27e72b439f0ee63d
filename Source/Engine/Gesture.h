#pragma once

#include <cmath>

// The geometry of one stop-and-restart gesture over a capture of `length`
// samples: where voice A and voice B read at each write position, where the
// hand-over from A to B lies, and which write positions the slice window keeps.
// The engine plays it; the render tool draws it. Every value is computed in
// single precision in a fixed order, so the sound is the same wherever it is
// worked out.
struct Gesture
{
    Gesture (int captureLength, float sampleRate, float depthPercent, float shapePercent, float slicePercent) noexcept
        : length (captureLength),
          n ((float) captureLength),
          h (n * 0.5f),
          s (shapePercent / 100.0f),
          d (depthPercent / 100.0f * 0.5f + 0.5f),
          brakeScale (0.4f + 0.3f * s),
          // The 10 ms hand-over is centred on the middle of the capture.
          handOverStart ((int) (h - 0.005f * sampleRate)),
          window ((float) (int) (h * (1.0f - std::abs (slicePercent) / 100.0f))),
          keepsSecondHalf (slicePercent > 0.005f)
    {
        // Voice A rests for the second half where its curve arrives at the
        // last write position of the first, so the hand-over fades between two
        // continuous voices, however long the capture.
        heldA = length > 1 ? readAFirstHalf (lastOfFirstHalf()) : 0.0f;
    }

    // Both curves rise from 0 to 0.5 over half a capture.
    static float p5 (float q) noexcept { return q * q * q * q * q * 32.0f * 0.5f; }
    static float p2 (float q) noexcept { return q * q * 4.0f * 0.5f; }

    // Shape blends the two curves one way for the brake, the other way for the spin-up.
    float blendA (float q) const noexcept { return d * ((1.0f - s) * p5 (q) + s * p2 (q)) + (1.0f - d) * q; }
    float blendB (float q) const noexcept { return d * (s * p5 (q) + (1.0f - s) * p2 (q)) + (1.0f - d) * q; }

    float phase (int w) const noexcept { return (float) w / n; }
    bool isFirstHalf (int w) const noexcept { return phase (w) < 0.5f; }

    // The last write position of the first half, as isFirstHalf() decides it
    // in single precision (for long captures w / n rounds, so look either side).
    int lastOfFirstHalf() const noexcept
    {
        int w = (length - 1) / 2;
        while (w > 0 && ! isFirstHalf (w))
            --w;
        while (w + 1 < length && isFirstHalf (w + 1))
            ++w;
        return w;
    }

    // Voice A: in the first half the read falls ever further behind the write,
    // so the live signal slows down; in the second half it rests where the brake left it.
    float readA (int w) const noexcept { return isFirstHalf (w) ? readAFirstHalf (w) : heldA; }
    float readAFirstHalf (int w) const noexcept { return (float) w - blendA (phase (w)) * h * brakeScale; }

    // Voice B: waits at the capture's start, then replays it from there with rising speed.
    float readB (int w) const noexcept { return isFirstHalf (w) ? 0.0f : readBSecondHalf (w); }
    float readBSecondHalf (int w) const noexcept { return blendB (phase (w) - 0.5f) * h; }

    bool handsOver (int w) const noexcept { return w >= handOverStart; }

    // Positive slice keeps the end of the gesture, zero or negative its start.
    bool inSliceWindow (int w) const noexcept { return keepsSecondHalf ? (float) w >= h - window : (float) w < h + window; }

    int length;
    float n, h, s, d, brakeScale;
    int handOverStart;
    float window;
    bool keepsSecondHalf;
    float heldA = 0.0f;
};
