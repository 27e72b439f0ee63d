// Which settings blocks are read at all, and reading them: the block's
// wrapper, its text, and a walk of that text ahead of JUCE's XML reader.

#include "SettingsBlock.h"

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>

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

    if (sizeInBytes <= 8 || sizeInBytes > SettingsBlock::largestSize || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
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

// Walks a text the way JUCE's XML reader (juce_XmlDocument.cpp) reads it, step
// for step and with the same character functions, but builds nothing and keeps
// a count of open elements instead of recursing, so that it can say, in one
// pass and before that reader runs, whether the reader would be safe on it:
// - nesting deeper than deepestNesting: the reader recurses once per level and
//   would run a host thread's stack out long before the text ended;
// - an attribute repeated within an element: XML forbids it, but the reader
//   keeps both, and which of them counts then changes between a restore and the
//   next save;
// - a processing instruction that text follows between an element's children:
//   the reader skips the instruction, steps back to read the text, finds the
//   instruction again and never returns. One turn of its loop over the children
//   that reads nothing shows it;
// - an entity reference other than XML's five and numbered characters: the
//   reader takes whatever lies up to the next ';' as the name, wherever that
//   is, and reads a name that starts with '<' as elements of its own;
// - an attribute whose name starts with "base64:": the settings tree reads its
//   value as binary data of the size the value states, allocating that much
//   (gigabytes, or a size that wraps around) and writing past it when the
//   value runs longer;
// - wherever the reader would give up with an error, the walk stops as well,
//   since the reader's result would be refused anyway.
// Whatever is left the reader reads in time proportional to the text.
class ReaderWalk
{
public:
    static bool isSafe (const juce::String& text) { return ReaderWalk (text).walk(); }

private:
    using Pointer = juce::String::CharPointerType;

    explicit ReaderWalk (const juce::String& textToWalk) : input (textToWalk.getCharPointer()) {}

    enum class StartTag { refused, childless, open };

    bool walk()
    {
        // The reader's header and document type: white space, comments and
        // instructions, then perhaps a <!DOCTYPE ...> with its brackets counted.
        skipNextWhiteSpace();

        if (outOfData)
            return false;

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
        {
            input += 9;

            for (int open = 1; open > 0;)
            {
                const auto c = readNextChar();

                if (outOfData)
                    return false;

                open += c == '<' ? 1 : c == '>' ? -1 : 0;
            }
        }

        // The document element: the reader gives nothing back without one.
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return false;

        const auto root = readStartTag();

        if (root != StartTag::open)
            return root == StartTag::childless;

        // The reader's readChildElements, one turn per pass, for the innermost
        // open element; a close tag, or one that is missing, ends it.
        for (int depth = 1; depth > 0;)
        {
            const auto before = input;
            skipNextWhiteSpace();

            if (outOfData)
                return false;

            if (*input == '<')
            {
                const auto next = input[1];

                if (next == '/')
                {
                    if (const auto close = input.indexOf ((juce::juce_wchar) '>'); close >= 0)
                        input += close + 1;

                    --depth;
                }
                else if (next == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    input += 9;

                    for (;; ++input)
                    {
                        if (input.isEmpty())
                            return false;

                        if (*input == ']' && input[1] == ']' && input[2] == '>')
                        {
                            input += 3;
                            break;
                        }
                    }
                }
                else
                {
                    if (depth == SettingsBlock::deepestNesting)
                        return false; // a child one level too deep

                    skipNextWhiteSpace(); // what the reader does on entering an element, here a no-op

                    const auto child = readStartTag();

                    if (child == StartTag::refused)
                        return false;

                    if (child == StartTag::open)
                        ++depth;
                }

                continue;
            }

            input = before;

            if (! readCharacterData())
                return false;

            if (input == before)
                return false; // the reader would go round this turn for ever
        }

        return true;
    }

    // The reader's readNextElement up to its children, from the '<': the tag
    // name and the attributes. The reader's own results that carry on without
    // an error are followed; those that end in one are refused.
    StartTag readStartTag()
    {
        ++input;
        auto endOfName = endOfToken (input);

        if (endOfName == input)
        {
            skipNextWhiteSpace();
            endOfName = endOfToken (input);

            if (endOfName == input)
                return StartTag::refused;
        }

        input = endOfName;
        attributeNames.clear();

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return StartTag::childless;
            }

            if (c == '>')
            {
                ++input;
                return StartTag::open;
            }

            if (! isIdentifierChar (c))
                return outOfData ? StartTag::childless : StartTag::refused;

            const auto nameStart = input;
            input = endOfToken (input);
            const std::string_view name (nameStart.getAddress(), (size_t) (input.getAddress() - nameStart.getAddress()));
            skipNextWhiteSpace();

            if (readNextChar() != '=')
                return StartTag::refused;

            skipNextWhiteSpace();

            // Without a quote the reader ends the element here, childless, and
            // reads on from this character as its parent's content.
            if (*input != '"' && *input != '\'')
                return StartTag::childless;

            if (! readQuotedString() || ! attributeNames.insert (name).second || name.substr (0, 7) == "base64:")
                return StartTag::refused;
        }
    }

    bool readQuotedString()
    {
        const auto quote = readNextChar();

        // Once out of data, the reader reads no further than the quote; at the
        // very end it steps back onto the quote and takes it for the closing one.
        if (outOfData)
            return true;

        if (input.isEmpty())
        {
            outOfData = true;
            return true;
        }

        for (;;)
        {
            const auto c = *input;

            if (c == quote)
            {
                ++input;
                return true;
            }

            if (c == 0)
                return false;

            if (c == '&')
            {
                if (! readEntity())
                    return false;
            }
            else
            {
                ++input;
            }
        }
    }

    // Character data between children, up to the next markup other than a
    // comment.
    bool readCharacterData()
    {
        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] != '!' || input[2] != '-' || input[3] != '-')
                    return true;

                input += 4;
                const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                if (closeComment < 0)
                    return false;

                input += closeComment + 3;
            }
            else if (c == 0)
            {
                return false;
            }
            else if (c == '&')
            {
                if (! readEntity())
                    return false;
            }
            else
            {
                ++input;
            }
        }
    }

    // From the '&': only XML's own five entities (the reader takes them in any
    // letter case) and numbered characters that the reader reads to their ';'.
    bool readEntity()
    {
        ++input;

        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = (int) std::strlen (name);

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                return true;
            }
        }

        if (*input != '#')
            return false;

        ++input;
        const bool hex = *input == 'x' || *input == 'X';
        const int mostDigits = hex ? 8 : 12;

        if (hex)
            ++input;

        int digits = 0;

        for (; *input != ';'; ++input, ++digits)
            if (digits == mostDigits || (hex ? juce::CharacterFunctions::getHexDigitValue (*input) < 0 : (*input < '0' || *input > '9')))
                return false;

        ++input;
        return digits > 0;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input != '<')
                return;

            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                input += 4;
                const auto closeComment = input.indexOf (juce::CharPointer_ASCII ("-->"));

                if (closeComment < 0)
                {
                    outOfData = true;
                    return;
                }

                input += closeComment + 3;
            }
            else if (input[1] == '?')
            {
                input += 2;
                const auto closeBracket = input.indexOf (juce::CharPointer_ASCII ("?>"));

                if (closeBracket < 0)
                {
                    outOfData = true;
                    return;
                }

                input += closeBracket + 2;
            }
            else
            {
                return;
            }
        }
    }

    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    // The characters the reader takes into tag and attribute names, as it
    // tells them: a table below 160, letters, digits and "_-:." above.
    static bool isIdentifierChar (juce::juce_wchar c)
    {
        static constexpr juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };

        if ((int) c < (int) std::size (legalChars) * 32)
            return (legalChars[c >> 5] & (juce::uint32) (1 << (c & 31))) != 0;

        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static Pointer endOfToken (Pointer p)
    {
        while (isIdentifierChar (*p))
            ++p;

        return p;
    }

    Pointer input;
    bool outOfData = false;
    std::unordered_set<std::string_view> attributeNames; // of the start tag being read
};

// The settings tree keeps no text between elements, so neither does a save.
void removeText (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeText (*child);
}

// Every block the plug-in saves must restore again. A save writes back what
// was restored, as XML again (escaped, so it may come out longer than it came
// in), with an element added for each parameter the block lacked and the
// parameters' values written anew. This keeps room for those ten elements and
// values beside the rest, and refuses content that would not leave it: the
// document as a save writes it back, without its text and without the values
// the save writes anew (the id and value of the last element carrying each
// parameter's id, and that element itself when it carries nothing else).
// Whatever else an element of a parameter carries is written back as it
// came, and counts. Writing it takes one pass where the tree's own writing
// looks each attribute up among those before it.
bool fitsWhenSavedAgain (juce::XmlElement& document)
{
    constexpr int roomForParameters = 2048;
    removeText (document);

    juce::XmlElement measured (document);

    for (const auto* id : Parameters::idsInHostOrder())
    {
        juce::XmlElement* last = nullptr;

        for (auto* child : measured.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == *id)
                last = child;

        // What a save writes anew is left out, whether or not the block
        // has it yet, so that a block and its save measure alike.
        if (last != nullptr)
        {
            last->removeAttribute ("value");
            last->removeAttribute ("id");

            if (last->getNumAttributes() == 0 && last->getFirstChildElement() == nullptr)
                measured.removeChildElement (last, true);
        }
    }

    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (measured, written);
    return (int) written.getSize() <= SettingsBlock::largestSize - roomForParameters;
}
} // namespace

namespace SettingsBlock
{
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    const auto text = settingsText (data, sizeInBytes);

    if (! text.has_value() || ! ReaderWalk::isSafe (*text))
        return {};

    auto xml = juce::parseXML (*text);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS") || ! fitsWhenSavedAgain (*xml))
        return {};

    return xml;
}
} // namespace SettingsBlock
