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

    treeState.replaceState (juce::ValueTree::fromXml (*xml));
}
