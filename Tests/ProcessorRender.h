#pragma once

// Renders test signals through a fresh processor behind our host layer, the
// way a host plays a project from its start: settings first, then preparation,
// then block after block with a playing transport.

#include "HostDriver.h"
#include "PluginProcessor.h"

#include <cmath>
#include <map>

namespace testing_render
{
using Settings = std::map<juce::String, float>; // parameter ID -> value in its own units

inline void applySettings (juce::AudioProcessor& processor, const Settings& settings)
{
    auto& spindrel = dynamic_cast<TarnlowSpindrelAudioProcessor&> (processor);

    for (const auto& [id, plain] : settings)
    {
        auto* parameter = spindrel.treeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}

inline juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const Settings& settings,
                                        double sampleRate = 48000.0, double bpm = 120.0, int blockSize = 512)
{
    host::HostDriver driver;
    driver.instantiate();
    driver.setChannels (input.getNumChannels());
    applySettings (*driver.processor(), settings);
    driver.prepare (sampleRate, blockSize);
    driver.playHead().transport.bpm = bpm;

    auto output = input;
    host::renderInBlocks (driver, output, blockSize);
    return output;
}

inline juce::AudioBuffer<float> sine (double frequency, float level, double seconds, double sampleRate = 48000.0, int channels = 1)
{
    juce::AudioBuffer<float> audio (channels, (int) (seconds * sampleRate));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return audio;
}
} // namespace testing_render
