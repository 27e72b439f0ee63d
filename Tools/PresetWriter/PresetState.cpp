/*
 * Makes a fresh processor, applies the preset to it, and returns the state block that processor
 * then saves.
 */
#include "PresetState.h"

#include "PluginProcessor.h"

juce::MemoryBlock presetState (const FactoryPresets::Preset& preset)
{
    TarnlowSpindrelAudioProcessor processor;
    const bool applied = FactoryPresets::apply (preset, processor);
    jassert (applied);
    juce::ignoreUnused (applied);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
