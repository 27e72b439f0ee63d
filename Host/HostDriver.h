#pragma once

#include "HostPlayHead.h"

#include <functional>
#include <memory>
#include <vector>

namespace host
{
// One parameter as a host lists it.
struct ParameterInfo
{
    juce::String id;
    juce::String name;
    juce::String defaultText;
    juce::String currentText;
    float defaultNormalised = 0.0f;
    int numSteps = 0;
    bool isHostBypass = false;
};

// What a host reads from a temporary instance before it creates the real one.
struct PluginDescription
{
    juce::String name;
    int numInputChannels = 0;
    int numOutputChannels = 0;
    bool acceptsMono = false;
    bool acceptsStereo = false;
    bool acceptsMonoToStereo = false;
    bool acceptsStereoToMono = false;
    bool acceptsMidi = false;
    bool producesMidi = false;
    int latencySamples = 0;
    double tailSeconds = 0.0;
    bool hasEditor = false;
    std::vector<ParameterInfo> parameters; // host order, the host's bypass last
};

// Stands in for a plug-in host: walks a processor through the order in which a
// host calls it. Description from a temporary instance; then the instance,
// preparation, audio blocks with a play head (re-preparing from the audio side
// when a block is larger than any before), bypassed blocks, editor, state, and
// destruction.
class HostDriver
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    // Without a factory the driver creates the plug-in through its entry point.
    explicit HostDriver (Factory factory = {});
    ~HostDriver();

    static juce::String bypassParameterName() { return "Bypass"; }

    PluginDescription describe() const;
    static std::vector<ParameterInfo> listParameters (juce::AudioProcessor&);

    juce::AudioProcessor& instantiate();
    bool setChannels (int numChannels); // mono or stereo in and out; false when refused
    void prepare (double sampleRate, int maximumBlockSize);

    // One block on the audio side, processed in place.
    void process (juce::AudioBuffer<float>& block);

    void setBypassed (bool shouldBypass) { bypassed = shouldBypass; }
    bool isBypassed() const { return bypassed; }

    // Automation as a host sends it: a normalised value inside a gesture.
    void setParameter (const juce::String& id, float normalisedValue);
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;

    juce::AudioProcessorEditor* openEditor();
    void closeEditor();

    juce::MemoryBlock saveState();
    void restoreState (const juce::MemoryBlock&);

    void destroy();

    juce::AudioProcessor* processor() const { return instance.get(); }
    HostPlayHead& playHead() { return head; }
    double sampleRate() const { return currentSampleRate; }
    int preparedBlockSize() const { return largestBlock; }
    int numPreparations() const { return preparations; }

private:
    std::unique_ptr<juce::AudioProcessor> create() const;

    Factory factory;
    std::unique_ptr<juce::AudioProcessor> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostPlayHead head;
    juce::MidiBuffer midi;
    double currentSampleRate = 48000.0;
    int largestBlock = 0;
    int preparations = 0;
    bool bypassed = false;
};

// Feeds a whole buffer through the driver in blocks of the given size, in
// place. beforeBlock, when given, runs before each block with its first
// sample's index, so a caller can move the transport or change parameters.
void renderInBlocks (HostDriver&, juce::AudioBuffer<float>& audio, int blockSize,
                     const std::function<void (juce::int64 blockStart)>& beforeBlock = {});

// Reads an audio file whole; returns false (and leaves the buffer empty) when it cannot.
bool readAudioFile (const juce::File&, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error);
} // namespace host
