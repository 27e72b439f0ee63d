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

namespace
{
// JUCE's XML reader runs past the end of text that is not valid UTF-8 (a
// damaged block can end inside a multi-byte character), so such text is
// refused before it gets there. Checks the bytes getXmlFromBinary would read.
bool holdsValidText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    return length <= 0 || juce::CharPointer_UTF8::isValidString (bytes + 8, juce::jmin (sizeInBytes - 8, length));
}

// XML forbids an attribute twice in one element, but JUCE's reader keeps both;
// which of them counts then changes between a restore and the next save.
bool repeatsAnAttribute (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (names.contains (element.getAttributeName (i)))
            return true;

        names.add (element.getAttributeName (i));
    }

    for (auto* child : element.getChildIterator())
        if (repeatsAnAttribute (*child))
            return true;

    return false;
}
} // namespace

void TarnlowSpindrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // Anything that is not one of our settings blocks is ignored: a damaged or
    // foreign block must never change a producer's settings.
    if (! holdsValidText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS") || repeatsAnAttribute (*xml))
        return;

    // A parameter's value that reads as NaN would slip past every range check:
    // read it, as any other text without a number, as 0. Elements of no
    // parameter are kept exactly as they came.
    for (auto* child : xml->getChildIterator())
        if (treeState.getParameter (child->getStringAttribute ("id")) != nullptr
            && std::isnan (child->getDoubleAttribute ("value")))
            child->setAttribute ("value", 0.0);

    treeState.replaceState (juce::ValueTree::fromXml (*xml));
}
