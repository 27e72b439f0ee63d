/*
 * Holds the factory preset table and the ways it is read: lookup by name, a parameter's plain
 * value by ID, applying a preset to a processor's parameters, and a hyphenated slug of its name.
 * apply() walks Parameters::idsInHostOrder() and asks plainValue() for each ID, so every ID in
 * that list needs a branch there.
 */
#include "FactoryPresets.h"

#include "Parameters.h"

namespace FactoryPresets
{
const std::vector<Preset>& all()
{
    // name, idea, speed, refresh, depth, shape, offset, slice, input, mix, output
    static const std::vector<Preset> presets {
        { "Half-Bar Brake", "A sixteenth-note stop and spin-up at the start of every half bar",
          "1/16", "1/2", 100.0f, 50.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f },
        { "Eighth Stutter", "A tight thirty-second stop and restart on every eighth note",
          "1/32", "1/8", 100.0f, 40.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f },
        { "Triplet Wobble", "Sixteenth-triplet gestures rolling over quarter-note triplets",
          "1/16 T", "1/4 T", 80.0f, 50.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f },
        { "Dotted Drag", "Dotted-eighth drags every dotted half, drifting against the bar",
          "1/8 D", "1/2 D", 90.0f, 60.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f },
        { "Last-Beat Stop", "Stop only: the record brakes to a halt on the last beat of the bar",
          "1/4", "1 BAR", 100.0f, 60.0f, 75.0f, -100.0f, 0.0f, 100.0f, 0.0f },
        { "Spin-Up Into The One", "Start-up only: the last beat winds up from standstill into the downbeat",
          "1/4", "1 BAR", 100.0f, 50.0f, 75.0f, 100.0f, 0.0f, 100.0f, 0.0f },
        { "Long Power Down", "A whole-bar stop and restart filling the second of every two bars",
          "1 BAR", "2 BARS", 100.0f, 70.0f, 50.0f, 0.0f, 0.0f, 100.0f, 0.0f },
        { "Gentle Sway", "A shallow sag at partial mix, felt more than heard",
          "1/8", "1/2", 35.0f, 20.0f, 0.0f, 0.0f, 0.0f, 45.0f, 0.0f },
        { "Slide And Whip", "The extreme curve: a steady slide down and a whip-fast spin back",
          "1/8", "1/2", 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f },
        { "Late Drop", "The other extreme: holds its speed, drops at the last moment, eases back",
          "1/8", "1/2", 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f },
        { "Driven Spin", "Pushed into the drive for a gritty, saturated spin on every beat",
          "1/16", "1/4", 100.0f, 60.0f, 0.0f, 0.0f, 9.0f, 100.0f, -6.0f },
        { "Offbeat Skip", "A stop and restart on the offbeat eighth of every beat",
          "1/8", "1/4", 100.0f, 50.0f, 50.0f, 0.0f, 0.0f, 100.0f, 0.0f },
    };
    return presets;
}

const Preset* find (const juce::String& name)
{
    // Only the searched name is trimmed, and the first preset whose name matches in any letter
    // case wins.
    for (const auto& preset : all())
        if (name.trim().equalsIgnoreCase (preset.name))
            return &preset;
    return nullptr;
}

float plainValue (const Preset& preset, const juce::String& id)
{
    if (id == onID)      return preset.on ? 1.0f : 0.0f;
    // Speed and refresh are stored by division name and turned into a division index here.
    if (id == speedID)   return (float) Parameters::noteDivisionIndex (preset.speed);
    if (id == refreshID) return (float) Parameters::noteDivisionIndex (preset.refresh);
    if (id == depthID)   return preset.depth;
    if (id == shapeID)   return preset.shape;
    if (id == offsetID)  return preset.offset;
    if (id == sliceID)   return preset.slice;
    if (id == inputID)   return preset.input;
    if (id == mixID)     return preset.mix;
    if (id == outputID)  return preset.output;
    // An ID with no branch trips a debug assertion and reads as 0.
    jassertfalse;
    return 0.0f;
}

bool apply (const Preset& preset, juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> parameters;

    for (const auto* id : Parameters::idsInHostOrder())
    {
        juce::RangedAudioParameter* found = nullptr;
        // With no break, a duplicated ID resolves to the last parameter carrying it.
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->getParameterID() == *id)
                found = ranged;

        if (found == nullptr)
            return false;
        parameters.push_back (found);
    }

    // Parameters were collected in idsInHostOrder() order, so index i pairs each one with its ID;
    // nothing is set until all ten have been found.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue (preset, *Parameters::idsInHostOrder()[i])));
    }
    return true;
}

juce::String slug (const Preset& preset)
{
    juce::String result;
    bool gap = false;

    for (auto c : juce::String (preset.name).toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            // A separator emits one hyphen only before the next letter or digit, and only once
            // something has been written, so "Spin-Up Into The One" becomes "spin-up-into-the-one"
            // with no leading, trailing or doubled hyphen.
            if (gap && result.isNotEmpty())
                result << '-';
            result << juce::String::charToString (c);
            gap = false;
        }
        else
        {
            gap = true;
        }
    }
    return result;
}
} // namespace FactoryPresets
