#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TarnlowSpindrelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarnlowSpindrelAudioProcessorEditor (TarnlowSpindrelAudioProcessor&);
    ~TarnlowSpindrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnlowSpindrelAudioProcessorEditor)
};
