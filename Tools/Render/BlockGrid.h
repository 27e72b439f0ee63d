#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

// A host hands tempo changes and automation over between blocks, never inside
// one: a change at a given time is heard from the first block that starts at
// or after it. These helpers place times on that grid.
namespace BlockGrid
{
inline bool reaches (juce::int64 blockStart, double seconds, double sampleRate)
{
    return ! ((double) blockStart < seconds * sampleRate);
}

// The start of the first block that reaches the time; it may lie past the end of the audio.
inline juce::int64 firstBlockReaching (double seconds, double sampleRate, int blockSize)
{
    const double blocks = std::ceil (seconds * sampleRate / blockSize);

    if (! (blocks > 0.0))
        return 0;
    if (blocks > 1.0e15)
        return std::numeric_limits<juce::int64>::max();

    // Rounding may put the estimate one block off either way; settle it with the comparison itself.
    auto k = (juce::int64) blocks;
    while (k > 0 && reaches ((k - 1) * blockSize, seconds, sampleRate))
        --k;
    while (! reaches (k * blockSize, seconds, sampleRate))
        ++k;

    return k * blockSize;
}

// Whether any block of audio this long starts at or after the time.
inline bool isHeard (double seconds, double sampleRate, int blockSize, juce::int64 length)
{
    return firstBlockReaching (seconds, sampleRate, blockSize) < length;
}

inline juce::int64 lastBlockStart (juce::int64 length, int blockSize)
{
    return length <= 0 ? 0 : (length - 1) / blockSize * blockSize;
}
} // namespace BlockGrid
