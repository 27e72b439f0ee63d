#pragma once

#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <vector>

// What one run of spindrel-render was asked to do, as read from its command line.
struct RenderOptions
{
    enum class SampleFormat { int16, int24, float32 };

    struct Setting
    {
        juce::String id;
        juce::String valueText;
    };

    juce::File input;  // none: render the built-in demo loop
    juce::File output; // none: the default name beside the input, or the demo's
    TempoMap tempo;
    int blockSize = 512;
    std::vector<Setting> settings; // in command-line order; a later one for the same ID wins
    juce::File stateToLoad, stateToSave;
    SampleFormat format = SampleFormat::int24;
    bool listParameters = false;
    bool showHelp = false;
    bool quiet = false;

    bool rendersDemo() const { return input == juce::File(); }
    juce::File outputFile() const;

    static int bitsPerSample (SampleFormat f) { return f == SampleFormat::int16 ? 16 : f == SampleFormat::int24 ? 24 : 32; }
    static juce::String describe (SampleFormat);

    static constexpr int largestBlockSize = 1 << 16;

    // Reads the arguments (without the program name); relative paths are taken
    // from the given folder. On failure returns false and says why in one line.
    static bool parse (const juce::StringArray& arguments, const juce::File& workingFolder,
                       RenderOptions& options, juce::String& error);

    static juce::String usage();
};
