#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The saturation stage: a hyperbolic tangent after +3 dB of drive. The tangent
// is worked out in a form the compiler can run four or eight samples at a time
// (no library call, no branch): within 1.2e-7 of std::tanh over every float
// (about two steps of the last bit near full scale), NaN stays NaN.
namespace Saturation
{
inline const float drive = std::pow (10.0f, 0.15f); // +3 dB

// e^y for y in [0, 20]: 2^k times a polynomial for e^r, |r| <= ln2 / 2. k is
// rounded by adding 1.5 x 2^23, which leaves it in the low bits of the sum:
// float arithmetic only, so no conversion stands in the way of vectorising.
inline float expOfNonNegative (float y) noexcept
{
    constexpr float roundingShift = 12582912.0f; // 1.5 x 2^23
    const float shifted = y * 1.44269504088896341f + roundingShift;
    const float k = shifted - roundingShift;

    float r = y - k * 0.693359375f; // ln 2 in two parts, so r keeps its precision
    r = r - k * -2.12194440e-4f;

    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    p = p * r * r + r + 1.0f;

    std::int32_t shiftedBits, shiftBits;
    std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));
    std::memcpy (&shiftBits, &roundingShift, sizeof (shiftBits));
    const std::int32_t bits = (shiftedBits - shiftBits + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return p * scale;
}

inline float tanh (float x) noexcept
{
    const float magnitude = std::fabs (x);
    const float a = magnitude < 10.0f ? magnitude : 10.0f; // tanh(10) rounds to 1; NaN goes this way too

    // Near zero the odd series to x^11; elsewhere 1 - 2 / (e^2|x| + 1).
    const float x2 = x * x;
    float s = -1382.0f / 155925.0f;
    s = s * x2 + 62.0f / 2835.0f;
    s = s * x2 + -17.0f / 315.0f;
    s = s * x2 + 2.0f / 15.0f;
    s = s * x2 + -1.0f / 3.0f;
    const float nearZero = x + x * x2 * s;

    const float away = std::copysign (1.0f - 2.0f / (expOfNonNegative (2.0f * a) + 1.0f), x);
    float result = magnitude < 0.3f ? nearZero : away;
    result = x == 0.0f ? x : result; // zero keeps its sign
    return x == x ? result : x;      // and NaN stays NaN
}

inline float saturate (float v) noexcept { return Saturation::tanh (drive * v); }
} // namespace Saturation
