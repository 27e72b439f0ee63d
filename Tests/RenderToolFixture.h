#pragma once

// Runs the real spindrel-render binary in a scratch folder, and the pieces
// around it: writing input files, reading results, and rendering the same
// audio through the host layer in this process for comparison.

#include "HostDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

struct ToolRun
{
    int exitCode = -1;
    juce::String standardOutput, standardError;
};

class RenderToolFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the tool with the scratch folder as working folder; its standard
    // output and error are captured outside that folder.
    ToolRun runTool (const juce::StringArray& arguments) const;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::StringArray filesInFolder() const;

    juce::File folder;
    juce::File captureFolder;
};

// A deterministic test signal: a sweep, a few decaying bursts and some noise,
// different on each channel, peaking below full scale.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate);

void writeFloatWav (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate);

struct ReadAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool usesFloatingPointData = false;
};
bool readWav (const juce::File&, ReadAudio&);

// What our host layer produces, called in a host's order: state, then values
// (as plain values in the parameter's units), then preparation, then blocks
// with a playing play head reporting bpmForBlock (first sample of the block).
struct InProcessRender
{
    const juce::MemoryBlock* state = nullptr;
    std::vector<std::pair<juce::String, float>> plainValues;
    int blockSize = 512;
    std::function<double (juce::int64)> bpmForBlock = [] (juce::int64) { return 120.0; };

    juce::AudioBuffer<float> render (juce::AudioBuffer<float> input, double sampleRate) const;
};

// Index of the first sample where the buffers differ, or -1 when they are equal.
juce::int64 firstDifference (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&);
