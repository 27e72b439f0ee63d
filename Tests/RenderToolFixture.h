#pragma once

// Runs the real spindrel-render binary in a scratch folder, and the pieces
// around it: writing input files, reading results, and rendering the same
// audio through the host layer in this process for comparison.

#include "HostDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ToolRun
{
    int exitCode = -1;
    juce::String standardOutput, standardError;
};

// The built spindrel-render binary.
juce::String renderToolPath();

// The tool's command line, prepared before a fork so that the child has
// nothing left to do but change folder and exec.
class ToolCommand
{
public:
    ToolCommand (const juce::File& workingFolder, const juce::StringArray& arguments);

    [[noreturn]] void execInChild() const;

private:
    std::string folder;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
};

class RenderToolFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the tool with the scratch folder as working folder; its standard
    // output and error are captured outside that folder. With pipedInto given,
    // standard output goes through a pipe into that file instead.
    ToolRun runTool (const juce::StringArray& arguments, const juce::File& pipedInto = {}) const;

    // Where the last run's standard output was captured, bytes as written.
    juce::File standardOutputFile() const { return captureFolder.getChildFile ("stdout.txt"); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::StringArray filesInFolder() const;

    juce::File folder;
    juce::File captureFolder;
};

// A deterministic test signal: a sweep, a few decaying bursts and some noise,
// different on each channel, peaking below full scale.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate);

void writeFloatWav (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate);

// Writes the audio in the given format (a JUCE AudioFormat) and bit depth.
void writeAudioFile (juce::AudioFormat&, const juce::File&, const juce::AudioBuffer<float>&, double sampleRate, int bits);

struct ReadAudio
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool usesFloatingPointData = false;
};
bool readWav (const juce::File&, ReadAudio&);

// Reads WAV, AIFF or FLAC, whichever the file holds; formatName is JUCE's name for it.
bool readAudio (const juce::File&, ReadAudio&, juce::String& formatName);

// What our host layer produces, called in a host's order: state, then values
// (as plain values in the parameter's units), then preparation, then blocks
// with a playing play head reporting bpmForBlock (first sample of the block).
// Automation, in the order given, reaches the processor before the first
// block that starts at or after its time.
struct InProcessRender
{
    struct Change
    {
        double seconds;
        juce::String id;
        float plain;
    };

    const juce::MemoryBlock* state = nullptr;
    std::vector<std::pair<juce::String, float>> plainValues;
    std::vector<Change> automation;
    int blockSize = 512;
    std::function<double (juce::int64)> bpmForBlock = [] (juce::int64) { return 120.0; };

    juce::AudioBuffer<float> render (juce::AudioBuffer<float> input, double sampleRate) const;
};

// Index of the first sample where the buffers differ, or -1 when they are equal.
juce::int64 firstDifference (const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&);
