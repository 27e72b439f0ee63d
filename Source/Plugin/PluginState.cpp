// Saving and restoring the settings a host keeps in its project: the
// parameters' values in the saved document and back. Which blocks are read at
// all is SettingsBlock's to say.

#include "PluginProcessor.h"
#include "SettingsBlock.h"

#include <algorithm>

namespace
{
const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");
} // namespace

void TarnlowSpindrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes only the values that changed since the last flush, so
    // text a restored block carried for an unchanged value (an out-of-range
    // "150", say) would be saved back as it came. Every parameter's element is
    // given its current value.
    auto state = treeState.copyState();
    writeCurrentValues (state);

    destData.reset();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// The element a parameter is bound to is the last one carrying its id.
void TarnlowSpindrelAudioProcessor::writeCurrentValues (juce::ValueTree& state)
{
    for (const auto* id : Parameters::idsInHostOrder())
    {
        for (int i = state.getNumChildren(); --i >= 0;)
        {
            auto element = state.getChild (i);

            if (element.getProperty (idProperty).toString() == *id)
            {
                element.setProperty (valueProperty, (double) treeState.getRawParameterValue (*id)->load(), nullptr);
                break;
            }
        }
    }
}

void TarnlowSpindrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Anything that is not one of our settings blocks is ignored: a damaged or
    // foreign block must never change a producer's settings.
    const auto xml = SettingsBlock::read (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // A parameter's value that reads as NaN would slip past every range check:
    // read it, as any other text without a number, as 0. An absurdly long
    // exponent is cut short before anything reads it. Elements of no
    // parameter are kept exactly as they came.
    for (auto* child : xml->getChildIterator())
    {
        if (treeState.getParameter (child->getStringAttribute (idProperty)) == nullptr || ! child->hasAttribute (valueProperty))
            continue;

        const auto value = Parameters::withShortExponent (child->getStringAttribute (valueProperty));

        if (std::isnan (value.getDoubleValue()))
            child->setAttribute (valueProperty, 0.0);
        else if (value != child->getStringAttribute (valueProperty))
            child->setAttribute (valueProperty, value);
    }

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
