#pragma once

// An instance with its editor open in a window on the display, as a host shows
// it, and input sent through the window's peer the way the windowing system
// delivers it: focus, clicks, drags and keys take JUCE's real paths.

#include "PluginEditor.h"
#include "XErrorHandler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace juce
{
// JUCE's own dispatch of one message from the system queue (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace editortest
{
// A parameter's index as the host numbers it.
inline int hostIndexOf (const juce::String& id)
{
    const auto& ids = Parameters::idsInHostOrder();
    for (size_t i = 0; i < ids.size(); ++i)
        if (*ids[i] == id)
            return (int) i;
    return -1;
}

// What the host hears from the plug-in: gestures and value changes per
// parameter index, and everything in the order it came ("begin depth",
// "change depth", "end depth").
struct HostEars : juce::AudioProcessorListener
{
    explicit HostEars (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEars() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes[index];
        note ("change", index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begins[index];
        note ("begin", index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ends[index];
        note ("end", index);
    }

    void clear()
    {
        changes.clear();
        begins.clear();
        ends.clear();
        events.clear();
    }

    juce::String heard() const { return events.isEmpty() ? juce::String ("nothing") : events.joinIntoString (", "); }

    juce::AudioProcessor& processor;
    std::map<int, int> changes, begins, ends;
    juce::StringArray events;

private:
    void note (const char* what, int index)
    {
        const auto& ids = Parameters::idsInHostOrder();
        events.add (juce::String (what) + " " + (juce::isPositiveAndBelow (index, (int) ids.size()) ? *ids[(size_t) index] : juce::String (index)));
    }
};

// The nine parameters with knobs, in the order the editor adds them.
inline const juce::StringArray knobOrder { "speed", "refresh", "depth", "shape", "offset",
                                           "slice", "input", "mix", "output" };

// Runs the message loop for a while, so that attachments, text editors and the
// window deliver what they posted. The plug-in is built without modal loops,
// so MessageManager::runDispatchLoopUntil is not there; this is its body.
inline void pump (int milliseconds = 20)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (juce::Time::currentTimeMillis() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

class OpenEditor
{
public:
    enum class Placement { inMemory, onScreen };

    explicit OpenEditor (Placement placement = Placement::onScreen)
    {
        editor.reset (processor.createEditorIfNeeded());

        if (placement == Placement::onScreen)
        {
            ignoreXErrorsAsHostsDo();
            editor->setTopLeftPosition (40, 40);
            editor->addToDesktop (0);
            editor->setVisible (true);
            editor->toFront (true);
            for (int i = 0; i < 200 && ! editor->getPeer()->isFocused(); ++i)
                pump (10);
        }
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Component& child (int index) { return *editor->getChildComponent (index); }
    juce::Slider& slider (const juce::String& id) { return dynamic_cast<juce::Slider&> (child (1 + 2 * knobOrder.indexOf (id))); }
    juce::Label& label (const juce::String& id) { return dynamic_cast<juce::Label&> (child (2 + 2 * knobOrder.indexOf (id))); }
    juce::Button& powerButton() { return dynamic_cast<juce::Button&> (child (0)); }

    float plain (const juce::String& id) { return processor.treeState.getRawParameterValue (id)->load(); }

    // The note the editor shows by a value label, found as a screen reader
    // would find it: a visible child of the editor that is none of the
    // controls, read by its title. Null while none shows.
    juce::Component* shownNote()
    {
        for (auto* c : editor->getChildren())
            if (c->isVisible() && c->getTitle().isNotEmpty() && dynamic_cast<juce::Slider*> (c) == nullptr
                && dynamic_cast<juce::Label*> (c) == nullptr && dynamic_cast<juce::Button*> (c) == nullptr)
                return c;
        return nullptr;
    }

    juce::String noteText()
    {
        auto* note = shownNote();
        return note != nullptr ? note->getTitle() : juce::String();
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* parameter = processor.treeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    //==============================================================================
    // Mouse and keys through the window's peer. Each click starts well after the
    // last one, so separate clicks never count as a double-click.
    void press (juce::Point<float> where) { mouse (where, juce::ModifierKeys::leftButtonModifier); }
    void moveTo (juce::Point<float> where) { mouse (where, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> where) { mouse (where, 0); }
    void hover (juce::Point<float> where) { mouse (where, 0); }

    void click (juce::Point<float> where)
    {
        mouseTime += 2000;
        mouse (where, 0);
        press (where);
        release (where);
    }

    void doubleClick (juce::Point<float> where)
    {
        click (where);
        press (where);
        release (where);
    }

    void clickCentreOf (juce::Component& c) { click (centreOf (c)); }
    juce::Point<float> centreOf (juce::Component& c) const { return c.getBounds().getCentre().toFloat(); }

    void type (const juce::String& text)
    {
        for (auto character : text)
            editor->getPeer()->handleKeyPress (juce::KeyPress ((int) character, {}, character));
    }

    void key (int keyCode) { editor->getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    TarnlowSpindrelAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

private:
    void mouse (juce::Point<float> where, int buttons)
    {
        mouseTime += 10;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where,
                                             juce::ModifierKeys (buttons), juce::MouseInputSource::defaultPressure,
                                             juce::MouseInputSource::defaultOrientation, mouseTime);
    }

    juce::int64 mouseTime = juce::Time::currentTimeMillis();
};
} // namespace editortest
