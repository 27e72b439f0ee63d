#include "PluginEditor.h"

#include <BinaryData.h>

TarnlowSpindrelAudioProcessorEditor::TarnlowSpindrelAudioProcessorEditor (TarnlowSpindrelAudioProcessor& p)
    : AudioProcessorEditor (p), valueTreeState (p.treeState)
{
    // Sizing first runs resized() at once, so every control has its place
    // before it is configured and added.
    setSize (800, 500);
    initializeControls();
    initializeKeyboard();
}

TarnlowSpindrelAudioProcessorEditor::~TarnlowSpindrelAudioProcessorEditor()
{
    // The looks are members too and die before the controls: let go of them first.
    inputSlider.setLookAndFeel (nullptr);
    inputLabel.setLookAndFeel (nullptr);
    mixSlider.setLookAndFeel (nullptr);
    mixLabel.setLookAndFeel (nullptr);
    outputSlider.setLookAndFeel (nullptr);
    outputLabel.setLookAndFeel (nullptr);

    speedSlider.setLookAndFeel (nullptr);
    refreshSlider.setLookAndFeel (nullptr);
    depthSlider.setLookAndFeel (nullptr);
    shapeSlider.setLookAndFeel (nullptr);
    offsetSlider.setLookAndFeel (nullptr);
    sliceSlider.setLookAndFeel (nullptr);

    speedLabel.setLookAndFeel (nullptr);
    refreshLabel.setLookAndFeel (nullptr);
    depthLabel.setLookAndFeel (nullptr);
    shapeLabel.setLookAndFeel (nullptr);
    offsetLabel.setLookAndFeel (nullptr);
    sliceLabel.setLookAndFeel (nullptr);
}

void TarnlowSpindrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The whole panel is one picture; only the power switch differs between the two.
    const bool on = valueTreeState.getRawParameterValue (onID)->load() > 0.5f;
    const auto image = on ? juce::ImageCache::getFromMemory (BinaryData::SkinOn_png, BinaryData::SkinOn_pngSize)
                          : juce::ImageCache::getFromMemory (BinaryData::SkinOff_png, BinaryData::SkinOff_pngSize);

    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());

    // The power key draws nothing of its own, so its focus mark goes on the
    // panel, in the margin between the painted key and the button's edge.
    if (onButton.hasKeyboardFocus (false))
        drawFocusMark (g, onButton.getBounds().toFloat().reduced (1.0f), 4.0f);
}

void TarnlowSpindrelAudioProcessorEditor::resized()
{
    // Fixed places over the painted parts of the panel picture.
    onButton.setBounds (377, 151, 47, 23);

    speedSlider.setBounds (65, 149, 166, 166);
    refreshSlider.setBounds (569, 149, 166, 166);
    speedLabel.setBounds (76, 88, 145, 25);
    refreshLabel.setBounds (579, 88, 145, 25);

    depthSlider.setBounds (334, 229, 38, 38);
    shapeSlider.setBounds (429, 229, 38, 38);
    offsetSlider.setBounds (334, 309, 38, 38);
    sliceSlider.setBounds (429, 309, 38, 38);
    depthLabel.setBounds (320, 212, 64, 13);
    shapeLabel.setBounds (415, 212, 64, 13);
    offsetLabel.setBounds (320, 293, 64, 13);
    sliceLabel.setBounds (415, 293, 64, 13);

    inputSlider.setBounds (46, 414, 38, 38);
    mixSlider.setBounds (375, 414, 38, 38);
    outputSlider.setBounds (703, 414, 38, 38);
    inputLabel.setBounds (33, 397, 64, 13);
    mixLabel.setBounds (362, 397, 64, 13);
    outputLabel.setBounds (690, 397, 64, 13);
}
