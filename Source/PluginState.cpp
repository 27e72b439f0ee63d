// Saving and restoring the settings a host keeps in its project.

#include "PluginProcessor.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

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
// nothing when the block is not one. Text that is not valid UTF-8 (a damaged
// block may end inside a multi-byte character) makes JUCE's XML reader read
// past the end of the text, and characters in over-long form get cut short
// when written again.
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

    return text;
}

// JUCE's XML reader skips processing instructions, comments and white space
// together, but when text follows them between an element's children it steps
// back to the instruction to read the text as such, skips it again, and never
// returns. This finds, for every "<?" in a text, whether such a skip from it
// ends in text, and where: it follows the reader's own skip, remembering each
// place it has been, so that a text full of "<?" still takes one pass.
class InstructionSkips
{
public:
    explicit InstructionSkips (const juce::String& textToScan)
        : text (textToScan), bytes (text.toRawUTF8()), numBytes ((int) text.getNumBytesAsUTF8()),
          nextInstructionClose (nextOccurrences ("?>")), nextCommentClose (nextOccurrences ("-->")),
          skipEnd ((size_t) numBytes + 1, unknown)
    {
    }

    // Byte offsets of the text that follows a "<?" and whatever the reader
    // skips with it, in order, each once.
    std::vector<int> textAfterInstructions()
    {
        std::vector<int> starts;

        for (int i = 0; i + 1 < numBytes; ++i)
            if (bytes[i] == '<' && bytes[i + 1] == '?')
                if (const auto end = skipFrom (i); end != none)
                    starts.push_back (end);

        std::sort (starts.begin(), starts.end());
        starts.erase (std::unique (starts.begin(), starts.end()), starts.end());
        return starts;
    }

private:
    static constexpr int unknown = -2, none = -1;

    std::vector<int> nextOccurrences (const char* pattern) const
    {
        const auto length = (int) std::strlen (pattern);
        std::vector<int> next ((size_t) numBytes + 1, none);

        for (int i = numBytes - length; i >= 0; --i)
            next[(size_t) i] = std::memcmp (bytes + i, pattern, (size_t) length) == 0 ? i : next[(size_t) i + 1];

        return next;
    }

    // Where the reader's skip from `from` stops at text, or none when it
    // stops at other markup or at the end.
    int skipFrom (int from)
    {
        std::vector<int> visited;
        int result = none;

        for (auto at = from;;)
        {
            if (skipEnd[(size_t) at] != unknown)
            {
                result = skipEnd[(size_t) at];
                break;
            }

            visited.push_back (at);

            auto p = juce::CharPointer_UTF8 (bytes + at);
            p.incrementToEndOfWhitespace();
            const auto next = (int) (p.getAddress() - bytes);

            if (p.isEmpty())
                break;

            if (bytes[next] != '<')
            {
                result = next;
                break;
            }

            const auto* closes = &nextInstructionClose;
            auto contentStart = next + 2, closeLength = 2;

            if (std::strncmp (bytes + next, "<!--", 4) == 0)
            {
                closes = &nextCommentClose;
                contentStart = next + 4;
                closeLength = 3;
            }
            else if (bytes[next + 1] != '?')
            {
                break;
            }

            const auto close = contentStart <= numBytes ? (*closes)[(size_t) contentStart] : none;

            if (close == none)
                break;

            at = close + closeLength;
        }

        for (const auto at : visited)
            skipEnd[(size_t) at] = result;

        return result;
    }

    const juce::String text;
    const char* const bytes;
    const int numBytes;
    const std::vector<int> nextInstructionClose, nextCommentClose;
    std::vector<int> skipEnd;
};

// Whether JUCE's reader would loop on the text. Only a "<?" that the reader
// meets between an element's children matters; the same characters inside a
// comment, an attribute value or character data are harmless. Rather than
// follow all of XML to tell these apart, an element of a reserved name is put
// in front of every text that a skip from a "<?" ends in, and JUCE's own
// reader reads the result, which can no longer loop: markup now follows every
// such skip. A reserved element in the tree marks a place where the original
// text loops; text that fails to read would have failed as it came.
bool makesTheReaderLoop (const juce::String& text)
{
    const auto textStarts = InstructionSkips (text).textAfterInstructions();

    if (textStarts.empty())
        return false;

    static const juce::String marker ("spindrel-text-after-instruction");
    const auto* bytes = text.toRawUTF8();
    juce::MemoryOutputStream marked;
    int copiedUpTo = 0;

    for (const auto textStart : textStarts)
    {
        marked.write (bytes + copiedUpTo, (size_t) (textStart - copiedUpTo));
        marked << "<" << marker << "/>";
        copiedUpTo = textStart;
    }

    marked << (bytes + copiedUpTo);
    const auto xml = juce::parseXML (marked.toUTF8());

    if (xml == nullptr)
        return true;

    std::function<bool (const juce::XmlElement&)> holdsMarker = [&] (const juce::XmlElement& element)
    {
        if (element.hasTagName (marker))
            return true;

        for (auto* child : element.getChildIterator())
            if (holdsMarker (*child))
                return true;

        return false;
    };

    return holdsMarker (*xml);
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

    if (! text.has_value() || makesTheReaderLoop (*text))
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
