// The settings-block scanner's verdict: which blocks SettingsBlock::read hands
// on as a document and which it refuses whole, before JUCE's XML reader sees
// them. What the processor makes of a document is StateTests' and
// HostileSettingsTests' to check.

#include "Parameters.h"
#include "SettingsBlock.h"
#include "SettingsBlockText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
// What SettingsBlock::read makes of a block, in words a failure can show:
// "refused", or mix's value in the document it reads.
juce::String readingOf (const juce::MemoryBlock& block)
{
    const auto document = SettingsBlock::read (block.getData(), (int) block.getSize());

    if (document == nullptr)
        return "refused";

    for (auto* child : document->getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == mixID)
            return "mix " + child->getStringAttribute ("value");

    return "no mix";
}

// Where a piece of text starts in a settings block.
size_t offsetOf (const juce::MemoryBlock& block, const char* text)
{
    const auto xml = juce::String::fromUTF8 (block.begin() + 8, (int) block.getSize() - 8);
    const auto at = xml.indexOf (text);
    jassert (at >= 0);
    return (size_t) at + 8;
}
} // namespace

// A damaged block may break a multi-byte character, at the end of its text or
// inside it; JUCE's XML reader would run past the text. Such a block is refused
// whole, like any other unreadable one.
TEST (SettingsBlock, TextThatIsNotUtf8IsRefused)
{
    const auto good = settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="50.0"/></PARAMETERS>)");
    ASSERT_EQ (readingOf (good), "mix 50.0") << "the block the damaged ones start from";

    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
    };

    const Case cases[] = {
        { "a 4-byte lead as the last character", [] (juce::MemoryBlock& b) { b[b.getSize() - 2] = (char) 0xf0; } },
        { "a length that takes in a broken character", [] (juce::MemoryBlock& b)
          {
              b[b.getSize() - 1] = (char) 0xe2; // where the zero byte was
              const auto length = juce::ByteOrder::littleEndianInt (b.begin() + 4) + 1;
              b.copyFrom (&length, 4, 4);
          } },
        { "a stray continuation byte in a value", [] (juce::MemoryBlock& b) { b[offsetOf (b, "50.0") + 2] = (char) 0x80; } },
        { "an over-long 'm' in a tag", [] (juce::MemoryBlock& b)
          {
              // The child's "PARAM" becomes "PmRAM", the 'm' written in two bytes.
              juce::MemoryBlock longer;
              const auto at = offsetOf (b, "<PARAM ") + 2;
              longer.append (b.getData(), at);
              longer.append ("\xc1\xad", 2);
              longer.append (b.begin() + at + 1, b.getSize() - at - 1);
              const auto length = juce::ByteOrder::littleEndianInt (longer.begin() + 4) + 1;
              longer.copyFrom (&length, 4, 4);
              b = longer;
          } },
    };

    for (const auto& c : cases)
    {
        auto damaged = good;
        c.damage (damaged);
        EXPECT_EQ (readingOf (damaged), "refused") << c.what;
    }
}

// XML allows an attribute only once per element. A document that repeats one
// is not well-formed and is refused; JUCE would keep both, and the next save
// would restore to other values than the plug-in held.
TEST (SettingsBlock, RepeatedAttributesAreRefused)
{
    const char* const documents[] = {
        R"(<PARAMETERS><PARAM id="mix" value="100.0" value="16.0"/></PARAMETERS>)",
        R"(<PARAMETERS><PARAM id="mix" id="depth" value="16.0"/></PARAMETERS>)",
        R"(<PARAMETERS author="a" author="b"><PARAM id="mix" value="16.0"/></PARAMETERS>)",
        R"(<PARAMETERS><NOTE><INNER x="1" x="2"/></NOTE><PARAM id="mix" value="16.0"/></PARAMETERS>)",
    };

    for (const auto* text : documents)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (juce::String (text)), block);
        EXPECT_EQ (readingOf (block), "refused") << text;
    }
}

// JUCE's XML reader loops forever on a processing instruction followed by text
// inside an element, with or without white space and comments between them.
// Such a block is refused (and the check must return at all).
TEST (SettingsBlock, ProcessingInstructionsFollowedByTextAreRefused)
{
    const char* const texts[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><?pi?>x<PARAM id="mix" value="16.0"/></PARAMETERS>)",
        R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="mix" value="16.0"/><?xml version="1.0"?> text</PARAMETERS>)",
        R"(<PARAMETERS><PARAM id="mix" value="16.0"/><?pi?>x</PARAMETERS>)",
        R"(x<?xml version="1.0"?><PARAMETERS><PARAM id="mix" value="16.0"/></PARAMETERS>)",
        R"(<PARAMETERS><PARAM id="mix" value="16.0"/> <?a?> <!-- c --> <?b?> &amp;</PARAMETERS>)",
        R"(<PARAMETERS><PARAM id="mix" value="16.0"><NOTE><?pi?>x</NOTE></PARAM></PARAMETERS>)",
        R"(<PARAMETERS><NOTE a="<?"/><PARAM id="mix" value="16.0"/><?pi?>x</PARAMETERS>)",
    };

    for (const auto* text : texts)
        EXPECT_EQ (readingOf (settingsBlockHolding (text)), "refused") << text;
}

// "<?" where the reader does not stop between children is plain text to it:
// inside a comment, an attribute value or character data, or an instruction
// followed by markup. Such blocks are read like any other.
TEST (SettingsBlock, HarmlessProcessingInstructionCharactersAreRead)
{
    const char* const texts[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?> <!-- saved with <?xml?> in mind --> <PARAMETERS><PARAM id="mix" value="16.0"/></PARAMETERS>)",
        R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><!-- a <?pi?> b --><PARAM id="mix" value="16.0"/></PARAMETERS>)",
        R"(<PARAMETERS note="a <?pi?> b"><PARAM id="mix" value="16.0" note='<?x?>y'/></PARAMETERS>)",
        R"(<PARAMETERS><NOTE><![CDATA[<?pi?> text]]></NOTE><PARAM id="mix" value="16.0"/></PARAMETERS>)",
        R"(<?xml version="1.0"?> <?style x?> <PARAMETERS><?pi?> <PARAM id="mix" value="16.0"/><?pi?></PARAMETERS>)",
    };

    for (const auto* text : texts)
        EXPECT_EQ (readingOf (settingsBlockHolding (text)), "mix 16.0") << text;
}

// A block made of little else than instructions, with text after the last:
// each "<?" starts a skip over all the rest, so a check that followed every
// skip to its end would take hours here. It is refused like any other.
TEST (SettingsBlock, ManyProcessingInstructionsAreCheckedInOnePass)
{
    juce::MemoryOutputStream text;
    text << "<PARAMETERS><PARAM id=\"mix\" value=\"16.0\"/>";
    for (int i = 0; i < 100000; ++i)
        text << "<?a?><!---->";
    text << "x</PARAMETERS>";

    EXPECT_EQ (readingOf (settingsBlockHolding (text.toUTF8())), "refused") << "text after the instructions";
}

// The length field says how much text follows; where it says more than the
// block holds, what is there is read.
TEST (SettingsBlock, ALengthFieldLargerThanTheBlockReadsWhatIsThere)
{
    auto block = settingsBlockHolding (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="mix" value="12.0"/></PARAMETERS>)");
    const juce::uint32 length = 1 << 20;
    block.copyFrom (&length, 4, 4);

    EXPECT_EQ (readingOf (block), "mix 12.0");
}
