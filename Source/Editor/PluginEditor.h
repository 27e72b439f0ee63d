#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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
    bool keyPressed (const juce::KeyPress&) override;

    // Index of the note division the text names, or -1. Letter case and
    // spaces do not count, nor BAR against BARS: "1/8D", "1/8 d" and "2 bar"
    // name "1/8 D" and "2 BARS".
    int formatDelayTimeStringToInt (juce::String);

    // The window area of the ON key, where the lit and the dark panel differ:
    // switching ON repaints this and nothing else.
    static const juce::Rectangle<int> powerKeyArea;

    // A short message by a value label, for what its text cannot say: why a
    // typed text was refused (the label is hidden under the open entry then),
    // or why the value taken is not the one typed. Screen readers hear it as
    // an announcement. It goes after a few seconds, at the next click, or as
    // soon as an entry is typed into or opened; it never takes the focus.
    class EntryNote : public juce::Component, private juce::Timer
    {
    public:
        static constexpr int millisecondsShown = 3500;

        EntryNote();
        ~EntryNote() override;

        void setFont (const juce::Font&);
        void show (const juce::Component& label, const juce::String& message);
        void dismiss();

        void paint (juce::Graphics&) override;

    private:
        void timerCallback() override;

        juce::Font font;
        juce::uint32 shownUntil = 0;
        int clicksWhenShown = 0;
    };

    // A value label. What is typed is handed to onEntry when the entry is
    // finished with Return, Tab or a click elsewhere; a refused entry stays
    // open, its text selected, when Return finished it (and goes back to the
    // value otherwise). After Return or Escape the keyboard focus stays on the
    // label, so Tab walks on from it, and Return opens the entry again.
    class ValueLabel : public juce::Label
    {
    public:
        std::function<bool (const juce::String&)> onEntry;

        // Where onEntry tells why it refused a text or took another value.
        EntryNote* note = nullptr;
        void tell (const juce::String& message);

        bool keyPressed (const juce::KeyPress&) override;

    protected:
        void editorShown (juce::TextEditor*) override;
        void textEditorTextChanged (juce::TextEditor&) override;
        void textEditorReturnKeyPressed (juce::TextEditor&) override;
        void textEditorEscapeKeyPressed (juce::TextEditor&) override;
        void inputAttemptWhenModal() override;

    private:
        bool finishedByClickElsewhere = false;
    };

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

        void drawLabel (juce::Graphics&, juce::Label&) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

    class SmallLabelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        SmallLabelLookAndFeel();
        ~SmallLabelLookAndFeel() override;

        void drawLabel (juce::Graphics&, juce::Label&) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

    // The colour of every focus mark, and the frame the looks draw around a
    // focused knob (and the editor around the power key).
    static const juce::Colour focusMarkColour;
    static void drawFocusMark (juce::Graphics&, juce::Rectangle<float> area, float cornerSize);

private:
    // The decoded panel, held from the first editor's opening until the last
    // one closes, so that no paint ever has to decode it: the lit panel whole
    // (3200 x 2000) and, from the dark one, only the ON key with a margin.
    struct PanelPictures
    {
        PanelPictures();

        juce::Image litPanel, darkKey;
        juce::Point<int> darkKeyOrigin; // in the panel's own pixels, four to a window pixel
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Hands the key presses of one control to a function of the editor; the
    // control sees them before its own handling does.
    struct KeyHandler : public juce::KeyListener
    {
        std::function<bool (const juce::KeyPress&, juce::Component&)> onKey;
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
        {
            return onKey != nullptr && origin != nullptr && onKey (key, *origin);
        }
    };

    // Sliders and labels do not repaint when the keyboard focus comes or goes,
    // so their focus marks would linger or never show; this repaints both ends.
    struct FocusRepainter : public juce::FocusChangeListener
    {
        explicit FocusRepainter (juce::Component& editorToWatch);
        ~FocusRepainter() override;
        void globalFocusChanged (juce::Component* focused) override;

        juce::Component& editor;
        juce::Component::SafePointer<juce::Component> lastFocused;
    };

    void initializeControls();
    void powerStateChanged();
    void initializeKeyboard();
    bool knobKeyPressed (const juce::String& parameterID, const juce::KeyPress&);

    // Declaration order is construction order: every attachment comes after the
    // control it binds, and the looks come after every control, so neither
    // outlives nor predeceases what it refers to. The key handlers come first:
    // the controls keep pointers to them until they go.
    KeyHandler knobKeys, powerKeys;

    juce::SharedResourcePointer<PanelPictures> pictures;

    // Before the labels, which point to it.
    EntryNote entryNote;
    bool powerKeyLit = true;

    juce::Slider inputSlider, mixSlider, outputSlider;
    std::unique_ptr<SliderAttachment> inputAttachment, mixAttachment, outputAttachment;
    ValueLabel inputLabel, mixLabel, outputLabel;

    juce::ImageButton onButton;
    std::unique_ptr<ButtonAttachment> onAttachment;

    juce::Slider speedSlider, refreshSlider, depthSlider, shapeSlider, offsetSlider, sliceSlider;
    std::unique_ptr<SliderAttachment> speedAttachment, refreshAttachment, depthAttachment, shapeAttachment,
        offsetAttachment, sliceAttachment;
    ValueLabel speedLabel, refreshLabel, depthLabel, shapeLabel, offsetLabel, sliceLabel;

    juce::AudioProcessorValueTreeState& valueTreeState;

    LargeSliderLookAndFeel largeSliderLookAndFeel;
    SmallSliderLookAndFeel smallSliderLookAndFeel;
    LargeLabelLookAndFeel largeLabelLookAndFeel;
    SmallLabelLookAndFeel smallLabelLookAndFeel; // kept for labels that want it; none does today

    FocusRepainter focusRepainter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnlowSpindrelAudioProcessorEditor)
};
