#pragma once

#include "AudioFileWriting.h"
#include "TempoMap.h"

#include <juce_core/juce_core.h>

#include <vector>

// What one run of spindrel-render was asked to do, as read from its command line.
struct RenderOptions
{
    using SampleFormat = AudioFileWriting::SampleFormat;

    struct Setting
    {
        juce::String id;
        juce::String valueText;
    };

    // --at SEC ID=VALUE: automation, heard from the first block starting at or after SEC.
    struct TimedSetting
    {
        double seconds = 0.0;
        Setting setting;
    };

    juce::File input;  // none: render the built-in demo loop
    juce::File output; // none: the default name beside the input, or the demo's
    bool outputToStandardOutput = false; // -o -
    TempoMap tempo;
    bool bpmGiven = false;
    double startPosition = 0.0; // quarter notes from the project start
    int blockSize = 512;
    std::vector<Setting> settings; // in command-line order; a later one for the same ID wins
    std::vector<TimedSetting> changes; // in command-line order
    juce::File stateToLoad, stateToSave;
    juce::String preset; // a factory preset's name, as typed; none: the defaults
    SampleFormat sampleFormat = SampleFormat::int24;
    AudioFileWriting::Format outputFormat = AudioFileWriting::Format::wav;
    juce::File plot; // none: render audio
    bool listParameters = false;
    bool showHelp = false;
    bool showVersion = false;
    bool quiet = false;

    bool rendersDemo() const { return input == juce::File(); }
    bool drawsPlot() const { return plot != juce::File(); }

    // The output's full path, or "-" for standard output.
    juce::String outputName() const;

    static constexpr int largestBlockSize = 1 << 16;

    // Reads the arguments (without the program name); relative paths are taken
    // from the given folder. On failure returns false and says why in one line.
    static bool parse (const juce::StringArray& arguments, const juce::File& workingFolder,
                       RenderOptions& options, juce::String& error);

    static juce::String usage();
};
