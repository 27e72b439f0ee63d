// Saving and restoring the settings a host keeps in its project.

#include "PluginProcessor.h"

void TarnlowSpindrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the current values into the tree under its lock.
    const auto state = treeState.copyState();

    destData.reset();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnlowSpindrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Anything that is not one of our settings blocks is ignored: a damaged or
    // foreign block must never change a producer's settings.
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    keepCurrentValuesOfMissingParameters (restored);
    treeState.replaceState (restored);
}

// A block written by an older version, or edited by hand, may lack some
// parameters. Those keep the values they have now instead of falling back to
// their defaults: each gets an element with its current value, after the
// restored ones.
void TarnlowSpindrelAudioProcessor::keepCurrentValuesOfMissingParameters (juce::ValueTree& restored)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    auto ids = Parameters::idsInHostOrder();
    std::sort (ids.begin(), ids.end(), [] (const juce::String* a, const juce::String* b) { return *a < *b; });

    for (const auto* id : ids)
    {
        if (restored.getChildWithProperty (idProperty, *id).isValid())
            continue;

        juce::ValueTree element (paramType);
        element.setProperty (idProperty, *id, nullptr);
        element.setProperty (valueProperty, (double) treeState.getRawParameterValue (*id)->load(), nullptr);
        restored.appendChild (element, nullptr);
    }
}
