#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The plug-in's window: a fixed 800 x 500 panel picture with transparent
// knobs, value labels and a power button laid over the painted parts.
class TarnlowSpindrelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarnlowSpindrelAudioProcessorEditor (TarnlowSpindrelAudioProcessor&);
    ~TarnlowSpindrelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Index of the note division whose name equals the text exactly, or -1.
    int formatDelayTimeStringToInt (juce::String);

    // The platter pointers: the platter itself is in the background picture.
    class LargeSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LargeSliderLookAndFeel();
        ~LargeSliderLookAndFeel() override;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    // The small knobs: a white pointer and a thin white ring over the painted knob.
    class SmallSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallSliderLookAndFeel();
        ~SmallSliderLookAndFeel() override;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    };

    // Black text straight on the panel, and an in-place editor that stays
    // centred and outline-free so typing does not shift the text.
    class LargeLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LargeLabelLookAndFeel();
        ~LargeLabelLookAndFeel() override;

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

    class SmallLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallLabelLookAndFeel();
        ~SmallLabelLookAndFeel() override;

        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void initializeControls();

    // Declaration order is construction order: every attachment comes after the
    // control it binds, and the looks come after every control, so neither
    // outlives nor predeceases what it refers to.
    juce::Slider inputSlider, mixSlider, outputSlider;
    std::unique_ptr<SliderAttachment> inputAttachment, mixAttachment, outputAttachment;
    juce::Label inputLabel, mixLabel, outputLabel;

    juce::ImageButton onButton;
    std::unique_ptr<ButtonAttachment> onAttachment;

    juce::Slider speedSlider, refreshSlider, depthSlider, shapeSlider, offsetSlider, sliceSlider;
    std::unique_ptr<SliderAttachment> speedAttachment, refreshAttachment, depthAttachment, shapeAttachment,
        offsetAttachment, sliceAttachment;
    juce::Label speedLabel, refreshLabel, depthLabel, shapeLabel, offsetLabel, sliceLabel;

    juce::AudioProcessorValueTreeState& valueTreeState;

    LargeSliderLookAndFeel largeSliderLookAndFeel;
    SmallSliderLookAndFeel smallSliderLookAndFeel;
    LargeLabelLookAndFeel largeLabelLookAndFeel;
    SmallLabelLookAndFeel smallLabelLookAndFeel; // kept for labels that want it; none does today

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnlowSpindrelAudioProcessorEditor)
};
