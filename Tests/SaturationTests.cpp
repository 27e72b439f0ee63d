// The saturation's hyperbolic tangent is worked out without the C library, so
// that it runs several samples at a time. It must stay within 1e-6 of
// std::tanh over the whole float range.

#include "Saturation.h"

#include <gtest/gtest.h>

#include <iostream>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}
} // namespace

// Every 61st bit pattern (both signs, every exponent, mantissas all over), and
// the neighbourhood of the places where the formula changes.
TEST (Saturation, TanhIsWithinOneMillionthOfTheLibrarysEverywhere)
{
    constexpr double tolerance = 1.0e-6;
    double worst = 0.0;
    float worstAt = 0.0f;

    const auto check = [&] (float x)
    {
        if (std::isnan (x))
            return;
        const double error = std::abs ((double) Saturation::tanh (x) - (double) std::tanh (x));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    };

    for (std::uint64_t bits = 0; bits <= 0xffffffffull; bits += 61)
        check (fromBits ((std::uint32_t) bits));

    for (const float edge : { 0.3f, 10.0f, 4.5f, 0.0f, 1.0f })
    {
        float above = edge, below = edge;
        for (int k = 0; k < 2000; ++k)
        {
            for (const float x : { above, below })
            {
                check (x);
                check (-x);
            }
            above = std::nextafter (above, 100.0f);
            below = std::nextafter (below, -100.0f);
        }
    }

    EXPECT_LE (worst, tolerance) << "off by " << worst << " at " << worstAt;
    std::cout << "  largest difference from std::tanh: " << worst << " at " << worstAt << std::endl;
}

TEST (Saturation, TanhKeepsTheEdgesOfTheRange)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (Saturation::tanh (inf), 1.0f);
    EXPECT_EQ (Saturation::tanh (-inf), -1.0f);
    EXPECT_EQ (Saturation::tanh (std::numeric_limits<float>::max()), 1.0f);
    EXPECT_TRUE (std::isnan (Saturation::tanh (std::numeric_limits<float>::quiet_NaN()))) << "NaN must stay NaN";
    EXPECT_EQ (Saturation::tanh (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (Saturation::tanh (-0.0f))) << "tanh(-0) is -0";
    EXPECT_EQ (Saturation::tanh (1.0e-30f), 1.0e-30f) << "tiny values pass unchanged, as tanh(x) = x there";

    // Odd and monotonic, in steps across the formula's seams.
    float previous = -1.0f;
    for (float x = -10.0f; x <= 10.0f; x += 0.0009765625f)
    {
        const float y = Saturation::tanh (x);
        EXPECT_EQ (Saturation::tanh (-x), -y) << x;
        ASSERT_GE (y, previous) << "not monotonic at " << x;
        previous = y;
    }
}

TEST (Saturation, DrivesThreeDecibelsIntoTheTanh)
{
    EXPECT_FLOAT_EQ (Saturation::drive, 1.4125375f);
    for (const float x : { -1.0f, -0.3f, 0.0f, 0.5f, 1.0f })
        EXPECT_EQ (Saturation::saturate (x), Saturation::tanh (Saturation::drive * x));
}
