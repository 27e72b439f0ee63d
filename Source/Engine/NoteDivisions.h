#pragma once

#include <array>

// The note divisions the speed and refresh choices offer. The engine measures
// its captures and cycles in them, and the parameters name them, so they live
// with the engine, which knows nothing else of the parameters.
namespace Parameters
{
    struct NoteDivision
    {
        const char* name;
        double beats; // quarter notes; a bar is always four of them. Exact to double
                      // precision: the bar grid is counted in these over a whole song.
    };

    // Shared by the speed and refresh choices: the index is the choice index.
    // Ordered by note value (triplet, straight, dotted), so not by length.
    inline constexpr int numNoteDivisions = 20;
    inline constexpr std::array<NoteDivision, numNoteDivisions> noteDivisions { {
        { "1/64 T", 1.0 / 24.0 }, { "1/64", 1.0 / 16.0 }, { "1/64 D", 3.0 / 32.0 },
        { "1/32 T", 1.0 / 12.0 }, { "1/32", 1.0 / 8.0 },  { "1/32 D", 3.0 / 16.0 },
        { "1/16 T", 1.0 / 6.0 },  { "1/16", 1.0 / 4.0 },  { "1/16 D", 3.0 / 8.0 },
        { "1/8 T", 1.0 / 3.0 },   { "1/8", 1.0 / 2.0 },   { "1/8 D", 3.0 / 4.0 },
        { "1/4 T", 2.0 / 3.0 },   { "1/4", 1.0 },          { "1/4 D", 3.0 / 2.0 },
        { "1/2 T", 4.0 / 3.0 },   { "1/2", 2.0 },          { "1/2 D", 3.0 },
        { "1 BAR", 4.0 },          { "2 BARS", 8.0 },
    } };

    inline constexpr int defaultSpeedIndex = 7;    // "1/16"
    inline constexpr int defaultRefreshIndex = 16; // "1/2"
} // namespace Parameters
