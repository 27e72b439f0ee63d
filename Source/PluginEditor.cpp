#include "PluginEditor.h"

#include <BinaryData.h>

TarnlowSpindrelAudioProcessorEditor::TarnlowSpindrelAudioProcessorEditor (TarnlowSpindrelAudioProcessor& p)
    : AudioProcessorEditor (p), valueTreeState (p.treeState)
{
    setSize (800, 500);
}

TarnlowSpindrelAudioProcessorEditor::~TarnlowSpindrelAudioProcessorEditor() = default;

void TarnlowSpindrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    const bool on = valueTreeState.getRawParameterValue (onID)->load() > 0.5f;
    const auto image = on ? juce::ImageCache::getFromMemory (BinaryData::SkinOn_png, BinaryData::SkinOn_pngSize)
                          : juce::ImageCache::getFromMemory (BinaryData::SkinOff_png, BinaryData::SkinOff_pngSize);

    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());
}

void TarnlowSpindrelAudioProcessorEditor::resized() {}
