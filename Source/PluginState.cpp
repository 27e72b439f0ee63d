// Saving and restoring the settings a host keeps in its project.

#include "PluginProcessor.h"

#include <cstring>
#include <optional>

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

namespace
{
// True when the text re-encodes to the same bytes: no over-long forms.
bool isCanonical (const juce::String& text)
{
    const juce::String reencoded (text.toUTF32());
    const auto numBytes = text.getNumBytesAsUTF8();
    return reencoded.getNumBytesAsUTF8() == numBytes && std::memcmp (reencoded.toRawUTF8(), text.toRawUTF8(), numBytes) == 0;
}

// The XML text of a settings block, read as getXmlFromBinary reads it, or
// nothing when the block is not one. Two guards keep JUCE's XML reader away
// from text it cannot handle:
// - text that is not valid UTF-8 (a damaged block may end inside a multi-byte
//   character) makes it read past the end of the text, and characters in
//   over-long form get cut short when written again;
// - a processing instruction after the declaration, followed by text, makes it
//   loop forever. The plug-in never writes one.
std::optional<juce::String> settingsText (const void* data, int sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto numBytes = juce::jmin (sizeInBytes - 8, length);

    if (! juce::CharPointer_UTF8::isValidString (bytes + 8, numBytes))
        return {};

    auto text = juce::String::fromUTF8 (bytes + 8, numBytes);

    if (! isCanonical (text))
        return {};

    const auto declaration = text.indexOf ("<?");

    if (declaration >= 0 && (text.indexOf (declaration + 2, "<?") >= 0 || text.substring (0, declaration).trim().isNotEmpty()))
        return {};

    return text;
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
    const auto text = settingsText (data, sizeInBytes);

    if (! text.has_value())
        return;

    const auto xml = juce::parseXML (*text);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS") || repeatsAnAttribute (*xml))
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
