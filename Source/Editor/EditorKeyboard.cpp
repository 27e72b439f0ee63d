// The editor without a mouse: the order Tab walks the controls in, the keys a
// focused knob and the power key answer, and the repaint that keeps the focus
// marks true.

#include "PluginEditor.h"

namespace
{
using Editor = TarnlowSpindrelAudioProcessorEditor;

struct KeySteps
{
    float fine, coarse;
};

// Steps in the parameter's own units. A coarse step of the note divisions is
// three entries: the same kind (triplet, straight, dotted) of the next note value.
KeySteps keyStepsOf (const juce::String& id)
{
    if (id == speedID || id == refreshID)
        return { 1.0f, 3.0f };

    if (id == inputID || id == outputID)
        return { 0.5f, 3.0f };

    return { 1.0f, 10.0f };
}
} // namespace

void Editor::initializeKeyboard()
{
    // The editor itself takes the focus first (on opening, or a click on the
    // bare panel), so no control shows a mark until Tab reaches it.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // Left to right, top to bottom as the panel reads: the left platter, the
    // middle block, the right platter, then the bottom row. Each knob comes
    // just before its value label.
    juce::Component* const panelOrder[] {
        &speedSlider, &speedLabel, &onButton,
        &depthSlider, &depthLabel, &shapeSlider, &shapeLabel,
        &offsetSlider, &offsetLabel, &sliceSlider, &sliceLabel,
        &refreshSlider, &refreshLabel,
        &inputSlider, &inputLabel, &mixSlider, &mixLabel, &outputSlider, &outputLabel,
    };

    int order = 0;
    for (auto* control : panelOrder)
        control->setExplicitFocusOrder (++order);

    // A click works the control as before and leaves the keyboard focus
    // where it was, so mouse use shows no focus marks.
    onButton.setMouseClickGrabsKeyboardFocus (false);
    onButton.addKeyListener (&powerKeys);
    powerKeys.onKey = [this] (const juce::KeyPress& key, juce::Component&)
    {
        if (key.getModifiers().isAnyModifierKeyDown()
            || ! (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)))
            return false;

        // Clicks reach the host through the button's attachment as one gesture.
        onButton.triggerClick();
        return true;
    };

    const std::pair<juce::Slider*, const juce::String*> knobs[] {
        { &speedSlider, &speedID }, { &refreshSlider, &refreshID }, { &depthSlider, &depthID },
        { &shapeSlider, &shapeID }, { &offsetSlider, &offsetID },   { &sliceSlider, &sliceID },
        { &inputSlider, &inputID }, { &mixSlider, &mixID },         { &outputSlider, &outputID },
    };

    for (const auto& [slider, id] : knobs)
    {
        slider->setWantsKeyboardFocus (true);
        slider->setMouseClickGrabsKeyboardFocus (false);
        slider->getProperties().set ("parameterID", *id);
        slider->addKeyListener (&knobKeys);
    }

    knobKeys.onKey = [this] (const juce::KeyPress& key, juce::Component& knob)
    { return knobKeyPressed (knob.getProperties()["parameterID"].toString(), key); };
}

// The knob moves through its parameter, which the attachment follows, so the
// host hears each press as one gesture, undoable on its own. The slider's own
// arrow keys would move it without one; every key it knows is taken here first.
bool Editor::knobKeyPressed (const juce::String& parameterID, const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    auto* parameter = valueTreeState.getParameter (parameterID);
    if (parameter == nullptr)
        return false;

    const auto& range = parameter->getNormalisableRange();
    const auto current = parameter->convertFrom0to1 (parameter->getValue());
    const auto steps = keyStepsOf (parameterID);

    float target;
    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
        target = current + steps.fine;
    else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
        target = current - steps.fine;
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        target = current + steps.coarse;
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        target = current - steps.coarse;
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        target = range.start;
    else if (key.isKeyCode (juce::KeyPress::endKey))
        target = range.end;
    else
        return false;

    target = range.snapToLegalValue (target);

    // At the end of the range there is nothing to undo: no gesture at all.
    if (target != current)
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (target));
        parameter->endChangeGesture();
    }

    return true;
}

// While the editor itself holds the focus, or nothing does yet, Tab enters
// the panel at either end: Shift+Tab at the last knob.
bool Editor::keyPressed (const juce::KeyPress& key)
{
    auto* focused = getCurrentlyFocusedComponent();

    if (key.isKeyCode (juce::KeyPress::tabKey) && (focused == nullptr || focused == this)
        && ! key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown())
    {
        if (key.getModifiers().isShiftDown())
            outputSlider.grabKeyboardFocus();
        else
            speedSlider.grabKeyboardFocus();

        return true;
    }

    return false;
}

//==============================================================================
Editor::FocusRepainter::FocusRepainter (juce::Component& editorToWatch) : editor (editorToWatch)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

Editor::FocusRepainter::~FocusRepainter() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

void Editor::FocusRepainter::globalFocusChanged (juce::Component* focused)
{
    const auto repaintInEditor = [this] (juce::Component* c)
    {
        // A label's in-place editor sits inside the label that draws its mark.
        for (; c != nullptr && c != &editor; c = c->getParentComponent())
            if (c->getParentComponent() == &editor)
                c->repaint();
    };

    repaintInEditor (lastFocused.getComponent());
    repaintInEditor (focused);
    lastFocused = focused;
}
