#pragma once

#include "HostTransport.h"
#include "Parameters.h"
#include "ParameterRamp.h"
#include "Spindrel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TarnlowSpindrelAudioProcessor : public juce::AudioProcessor
{
public:
    TarnlowSpindrelAudioProcessor();
    ~TarnlowSpindrelAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    // The host's bypass, for hosts that bypass through the plug-in (JUCE's
    // VST3 wrapper adds a bypass parameter that does, its LV2 wrapper follows
    // lv2:enabled): a 10 ms fade to the untouched input and back.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState treeState;
    Spindrel<float> engine;
    TransportMemory transportMemory; // audio thread only, reset by prepareToPlay

    // Samples per channel of the buffer the chain works in (at most 16384).
    int workingBufferLength() const noexcept { return workingBuffer.getNumSamples(); }

private:
    // The engine's parameter fields are copies, taken on the audio thread at
    // the start of every block (and when preparing): a host's automation (on
    // the audio thread) and the editor (on the message thread) may change
    // parameters at the same moment, and one copy per block from the values
    // themselves can never leave an older value behind.
    void copyParametersToEngine() noexcept;

    struct RawParameterValues
    {
        std::atomic<float> *on, *speed, *refresh, *depth, *shape, *offset, *slice, *input, *mix, *output;
    };

    RawParameterValues raw {}; // looked up once, in the constructor

    void processChain (juce::AudioBuffer<float>&);
    void keepCurrentValuesOfMissingParameters (juce::ValueTree& restored);
    void writeCurrentValues (juce::ValueTree& state);
    void applyInputStage (juce::AudioBuffer<float>&, int numChannels, int workingChannels, int start, int numSamples);
    void applyOutputStage (juce::AudioBuffer<float>&, int numChannels, int workingChannels, int start, int numSamples);

    // Gains in decibels converted once per change rather than per sample.
    struct CachedGain
    {
        float decibels = 0.0f;
        float gain = 1.0f;

        float operator() (float newDecibels) noexcept
        {
            if (newDecibels != decibels)
            {
                decibels = newDecibels;
                gain = Spindrel<float>::decibelsToGain (newDecibels);
            }
            return gain;
        }
    };

    CachedGain inputGain, outputGain;

    // Input, mix and output glide to a new value over 10 ms instead of stepping.
    ParameterRamp inputRamp, mixRamp, outputRamp;
    static constexpr int rampChunk = 64; // samples of a glide worked at a time

    static constexpr int largestWorkingBlock = 16384;
    double preparedSampleRate = 44100.0;
    juce::AudioBuffer<float> workingBuffer;

    //==============================================================================
    // The bypass fade. Its position runs from 0 (the plug-in's output) to
    // bypassFadeLength (the untouched input): bypassed blocks move it up and
    // processed blocks down, a sample at a time, so a switch part-way through
    // a fade turns back from where it stands. Preparation forgets it: nothing
    // has been heard yet, so the first block after it starts unfaded, bypassed
    // or not.
    int bypassFadeLength = 0;
    int bypassFadePosition = 0;
    bool bypassFadeSettled = false;
    juce::AudioBuffer<float> bypassScratch; // the other side of a fade: at most 10 ms per channel

    void settleBypassFade (bool bypassed) noexcept;
    int keepInputForFade (const juce::AudioBuffer<float>& input, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnlowSpindrelAudioProcessor)
};
