#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// One way of running the plug-in: settings, format and transport. The table
// has a row per axis around stereo 48 kHz with 256-sample blocks.
struct BenchmarkCase
{
    juce::String name;
    std::map<juce::String, float> settings; // parameter ID -> value in its own units
    double sampleRate = 48000.0;
    int channels = 2;
    int blockSize = 256;
    bool playing = true;
    double bpm = 120.0;
    bool automated = false; // mix, depth and shape moved every block, so their glides never rest
    bool baseline = false;  // copy, scale and soft-clip only: the yardstick
    bool hostAlone = false; // the host layer calling a processor that does nothing

    juce::String label() const;
};

std::vector<BenchmarkCase> benchmarkCases();
