#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hosted
{
// Our ten parameters as hosts must list them, in host order.
struct OwnParameter
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    const char* defaultText;
    bool isChoiceOrSwitch; // shown through its own labels even where a format carries no texts
};

inline const OwnParameter ownParameters[] = {
    { "on", "On", 0.0f, 1.0f, 1.0f, "On", true },
    { "speed", "Speed", 0.0f, 19.0f, 7.0f, "1/16", true },
    { "refresh", "Refresh", 0.0f, 19.0f, 16.0f, "1/2", true },
    { "depth", "Depth", 0.0f, 100.0f, 100.0f, "100.00", false },
    { "shape", "Shape", 0.0f, 100.0f, 50.0f, "50.00", false },
    { "offset", "Offset", 0.0f, 100.0f, 0.0f, "0 %", false },
    { "slice", "Slice", -100.0f, 100.0f, 0.0f, "0 %", false },
    { "input", "Input", -24.0f, 24.0f, 0.0f, "0 dB", false },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "100.00 %", false },
    { "output", "Output", -24.0f, 24.0f, 0.0f, "0 dB", false },
};

inline const OwnParameter* findOwnParameter (const juce::String& name)
{
    for (const auto& p : ownParameters)
        if (name == p.name)
            return &p;

    return nullptr;
}

// Hosts know a wrapped plug-in's parameters by the names and indices the
// wrapper reports; the identifiers they get are the format's own.
inline juce::AudioProcessorParameter* findByName (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (1024) == name)
            return p;

    return nullptr;
}

// Automation as a host sends it: a normalised value inside a gesture.
inline void automate (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
} // namespace hosted
