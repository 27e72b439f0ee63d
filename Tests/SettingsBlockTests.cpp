// The settings-block scanner's verdict: which blocks SettingsBlock::read hands
// on as a document and which it refuses whole, before JUCE's XML reader sees
// them. What the processor makes of a document is StateTests' and
// HostileSettingsTests' to check.

#include "FactoryPresets.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "SettingsBlock.h"
#include "SettingsBlockText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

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

juce::MemoryBlock withLengthField (juce::MemoryBlock block, juce::uint32 length)
{
    block.copyFrom (&length, 4, 4);
    return block;
}

juce::MemoryBlock withMagic (juce::MemoryBlock block, const char* magic)
{
    block.copyFrom (magic, 0, 4);
    return block;
}

// The text of a block as bytes of their own, without the wrapper.
juce::MemoryBlock unwrapped (const juce::MemoryBlock& block) { return { block.begin() + 8, block.getSize() - 9 }; }

const juce::String document (R"(<PARAMETERS><PARAM id="mix" value="16.0"/></PARAMETERS>)");
const auto documentLength = (juce::uint32) document.getNumBytesAsUTF8();

// A block made of little else than instructions and comments, then the end.
juce::MemoryBlock instructionsThen (int count, const char* end)
{
    return settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="16.0"/>)" + repeated ("<?a?><!---->", count) + end + "</PARAMETERS>");
}

// What JUCE's own reading of a block (AudioProcessor::getXmlFromBinary, what
// the plug-in would use without the scanner) makes of it. A refused block
// that JUCE reads is refused by the scanner alone, which shows that the
// scanner finds the fault the block was made with.
enum class JuceAlone
{
    readsIt,
    refusesIt,
    mustNotRun, // it would loop for ever, or read past the text
};

struct Case
{
    const char* what;
    juce::MemoryBlock block;
    bool read;
    JuceAlone juceAlone;
};
} // namespace

// Property: SettingsBlock::read refuses each kind of block SettingsBlock.h
// names, and reads the block just this side of each refusal, with mix at 16
// in the document it gives back. Each refusal stands beside the blocks it
// must let through.
TEST (SettingsBlock, RefusesEachNamedKindOfBlockAndReadsItsNeighbours)
{
    constexpr auto reads = JuceAlone::readsIt;
    constexpr auto refuses = JuceAlone::refusesIt;
    constexpr auto mustNotRun = JuceAlone::mustNotRun;

    const Case cases[] = {
        // Larger than largestSize.
        { "a block padded to 64 KB", settingsBlockPaddedTo (document, SettingsBlock::largestSize), true, reads },
        { "a block padded to 64 KB and a byte", settingsBlockPaddedTo (document, SettingsBlock::largestSize + 1), false, reads },

        // Not "VC2!", its length and the text.
        { "no bytes at all", juce::MemoryBlock(), false, refuses },
        { "the magic and the length field alone", juce::MemoryBlock (settingsBlockHolding (document).getData(), 8), false, refuses },
        { "another magic, \"VC3!\"", withMagic (settingsBlockHolding (document), "VC3!"), false, refuses },
        { "the text as plain XML, without the wrapper", unwrapped (settingsBlockHolding (document)), false, refuses },
        { "a length field of 0", withLengthField (settingsBlockHolding (document), 0), false, refuses },
        { "a length field of -5", withLengthField (settingsBlockHolding (document), (juce::uint32) -5), false, refuses },
        { "a length field that leaves out the document element's close tag",
          withLengthField (settingsBlockHolding (document), documentLength - (juce::uint32) std::strlen ("</PARAMETERS>")), false, refuses },
        { "a length field larger than the block, which reads what is there",
          withLengthField (settingsBlockHolding (document), 1 << 20), true, reads },

        // Not valid UTF-8, or in over-long forms. A damaged block may break a
        // multi-byte character at the end of its text or inside it; JUCE's
        // reader would run past the text.
        { "characters of two, three and four bytes",
          settingsBlockOfBytes (R"(<PARAMETERS note=")" "\xc3\xbc \xe2\x82\xac \xf0\x9d\x84\x9e" R"("><PARAM id="mix" value="16.0"/></PARAMETERS>)"), true,
          reads },
        { "a 4-byte lead as the last character",
          settingsBlockOfBytes (R"(<PARAMETERS><PARAM id="mix" value="16.0"/></PARAMETERS)" "\xf0"), false, mustNotRun },
        { "a length that takes in a broken character where the terminator was", [] {
              auto block = settingsBlockOfBytes (document.toStdString() + "\xe2");
              block.setSize (block.getSize() - 1);
              return block;
          }(), false, mustNotRun },
        { "a stray continuation byte in a value",
          settingsBlockOfBytes (R"(<PARAMETERS><PARAM id="mix" value="16)" "\x80" R"(0"/></PARAMETERS>)"), false, mustNotRun },
        { "an over-long 'm' in a tag (\"PmRAM\", the 'm' in two bytes)",
          settingsBlockOfBytes (R"(<PARAMETERS><P)" "\xc1\xad" R"(RAM id="mix" value="16.0"/></PARAMETERS>)"), false, reads },

        // Nesting deeper than deepestNesting: the reader recurses once per level.
        { "elements nested 16 deep", settingsBlockHolding (nested (SettingsBlock::deepestNesting, true)), true, reads },
        { "elements nested 17 deep", settingsBlockHolding (nested (SettingsBlock::deepestNesting + 1, true)), false, reads },

        // An attribute repeated within an element: XML forbids it, JUCE keeps
        // both, and the next save would restore to other values than the
        // plug-in held.
        { "a parameter's value twice",
          settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="100.0" value="16.0"/></PARAMETERS>)"), false, reads },
        { "a parameter's id twice",
          settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" id="depth" value="16.0"/></PARAMETERS>)"), false, reads },
        { "an attribute of the document element twice",
          settingsBlockHolding (R"(<PARAMETERS author="a" author="b"><PARAM id="mix" value="16.0"/></PARAMETERS>)"), false, reads },
        { "an attribute twice in an element of no parameter",
          settingsBlockHolding (R"(<PARAMETERS><NOTE><INNER x="1" x="2"/></NOTE><PARAM id="mix" value="16.0"/></PARAMETERS>)"), false, reads },
        { "one name on two elements, and names that differ in letter case",
          settingsBlockHolding (R"(<PARAMETERS value="1" Value="2"><PARAM id="mix" value="16.0"/></PARAMETERS>)"), true, reads },

        // An attribute named "base64:...": the settings tree reads its value
        // as binary data of the size it states.
        { "a base64: attribute on the document element",
          settingsBlockHolding (R"(<PARAMETERS base64:x="2000000000.A"><PARAM id="mix" value="16.0"/></PARAMETERS>)"), false, reads },
        { "a base64: attribute on a parameter's element",
          settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="16.0" base64:x="1.AAAA"/></PARAMETERS>)"), false, reads },
        { "base64: in a value, and a name that only starts with base64",
          settingsBlockHolding (R"(<PARAMETERS note="base64:1.AAAA" base64x="1"><PARAM id="mix" value="16.0"/></PARAMETERS>)"), true, reads },

        // Entities other than XML's five and numbered characters: the reader
        // takes whatever lies up to the next ';' as the name.
        { "an unknown entity in a value", settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="16.0&x;"/></PARAMETERS>)"), false, reads },
        { "an unknown entity between elements",
          settingsBlockHolding (R"(<PARAMETERS>&nbsp;<PARAM id="mix" value="16.0"/></PARAMETERS>)"), false, reads },
        { "an entity the document declares itself",
          settingsBlockHolding (R"(<!DOCTYPE PARAMETERS [<!ENTITY x "1">]><PARAMETERS note="&x;"><PARAM id="mix" value="16.0"/></PARAMETERS>)"),
          false, reads },
        { "a numbered character without a number",
          settingsBlockHolding (R"(<PARAMETERS note="&#;"><PARAM id="mix" value="16.0"/></PARAMETERS>)"), false, reads },
        { "XML's five entities in any letter case, and numbered characters",
          settingsBlockHolding (R"(<PARAMETERS note="&amp;&LT;&Gt;&QUOT;&apos;&#60;&#x3C;&#X3c;">&quot;&apos;&gt;)"
                                R"(<PARAM id="mix" value="16.0"/></PARAMETERS>)"),
          true, reads },

        // A processing instruction that text follows between an element's
        // children: the reader skips it, steps back, and finds it again for ever.
        { "an instruction, then text, before the first child",
          settingsBlockHolding (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><?pi?>x<PARAM id="mix" value="16.0"/></PARAMETERS>)"),
          false, mustNotRun },
        { "a declaration, then text, after the last child",
          settingsBlockHolding (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="mix" value="16.0"/><?xml version="1.0"?> text</PARAMETERS>)"),
          false, mustNotRun },
        { "an instruction, then text, at the end",
          settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="16.0"/><?pi?>x</PARAMETERS>)"), false, mustNotRun },
        { "text, then a declaration, before the document element",
          settingsBlockHolding (R"(x<?xml version="1.0"?><PARAMETERS><PARAM id="mix" value="16.0"/></PARAMETERS>)"), false, mustNotRun },
        { "instructions, comments and white space, then an entity",
          settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="16.0"/> <?a?> <!-- c --> <?b?> &amp;</PARAMETERS>)"), false, mustNotRun },
        { "an instruction, then text, inside a parameter's element",
          settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="16.0"><NOTE><?pi?>x</NOTE></PARAM></PARAMETERS>)"), false, mustNotRun },
        { "an instruction, then text, after \"<?\" in a value",
          settingsBlockHolding (R"(<PARAMETERS><NOTE a="<?"/><PARAM id="mix" value="16.0"/><?pi?>x</PARAMETERS>)"), false, mustNotRun },
        // Each "<?" starts a skip to the next "?>", so a walk that went back
        // over the whole block after each would not be done in one pass.
        { "5,000 instructions and comments, then text", instructionsThen (5000, "x"), false, mustNotRun },
        { "100,000 instructions and comments, then text (1.2 MB, refused for its size first)",
          instructionsThen (100000, "x"), false, mustNotRun },
        // "<?" where the reader does not stop between children is plain text
        // to it: inside a comment, a value or character data, or an
        // instruction that markup follows.
        { "5,000 instructions and comments, then the close tag", instructionsThen (5000, ""), true, reads },
        { "\"<?\" in a comment before the document element",
          settingsBlockHolding (R"(<?xml version="1.0" encoding="UTF-8"?> <!-- saved with <?xml?> in mind --> )" + document), true, reads },
        { "\"<?\" in a comment between children",
          settingsBlockHolding (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><!-- a <?pi?> b --><PARAM id="mix" value="16.0"/></PARAMETERS>)"),
          true, reads },
        { "\"<?\" in values",
          settingsBlockHolding (R"(<PARAMETERS note="a <?pi?> b"><PARAM id="mix" value="16.0" note='<?x?>y'/></PARAMETERS>)"), true, reads },
        { "\"<?\" in character data",
          settingsBlockHolding (R"(<PARAMETERS><NOTE><![CDATA[<?pi?> text]]></NOTE><PARAM id="mix" value="16.0"/></PARAMETERS>)"), true, reads },
        { "instructions that markup follows",
          settingsBlockHolding (R"(<?xml version="1.0"?> <?style x?> <PARAMETERS><?pi?> <PARAM id="mix" value="16.0"/><?pi?></PARAMETERS>)"),
          true, reads },

        // A document element not named PARAMETERS, in any letter case.
        { "a document element named PARAMS", settingsBlockHolding (R"(<PARAMS><PARAM id="mix" value="16.0"/></PARAMS>)"), false, reads },
        { "a document element named PARAMETERS2",
          settingsBlockHolding (R"(<PARAMETERS2><PARAM id="mix" value="16.0"/></PARAMETERS2>)"), false, reads },
        { "no document element", settingsBlockHolding ("<!-- PARAMETERS -->"), false, refuses },
        { "a document element named parameters",
          settingsBlockHolding (R"(<parameters><PARAM id="mix" value="16.0"/></parameters>)"), true, reads },
        { "a document element named Parameters",
          settingsBlockHolding (R"(<Parameters><PARAM id="mix" value="16.0"/></Parameters>)"), true, reads },

        // Content a save would write back longer than largestSize allows, less
        // the room kept for the parameters' own elements: a save escapes '"'
        // in a value as the six characters of &quot;.
        { "11,000 quotes in a value, which a save writes as 66 KB of &quot;",
          settingsBlockHolding ("<PARAMETERS note='" + repeated ("\"", 11000) + "'><PARAM id=\"mix\" value=\"16.0\"/></PARAMETERS>"), false, reads },
        { "9,000 quotes in a value, which a save writes as 54 KB of &quot;",
          settingsBlockHolding ("<PARAMETERS note='" + repeated ("\"", 9000) + "'><PARAM id=\"mix\" value=\"16.0\"/></PARAMETERS>"), true, reads },
        { "11,000 quotes in a parameter's element, which a save keeps as 66 KB of &quot;",
          settingsBlockHolding ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0\" note='" + repeated ("\"", 11000) + "'/></PARAMETERS>"), false, reads },
        { "11,000 quotes in an element of no parameter's id, which a save keeps",
          settingsBlockHolding ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0\"/><PARAM id=\"wobble\" value='" + repeated ("\"", 11000)
                                + "'/></PARAMETERS>"), false, reads },
        { "9,000 quotes in a parameter's element, which a save keeps as 54 KB of &quot;",
          settingsBlockHolding ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0\" note='" + repeated ("\"", 9000) + "'/></PARAMETERS>"), true, reads },
        { "20,000 '>' between children, which a save would write as 80 KB of &gt; but does not keep",
          settingsBlockHolding (R"(<PARAMETERS><PARAM id="mix" value="16.0"/>)" + repeated (">", 20000) + "</PARAMETERS>"), true, reads },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + " (" + juce::String ((int) c.block.getSize()) + " bytes)");
        EXPECT_EQ (readingOf (c.block), juce::String (c.read ? "mix 16.0" : "refused"))
            << (c.read ? "the block must be read, and mix in it at 16" : "the block must be refused whole");

        // A block that is read restores, and what the plug-in then saves is read again.
        if (c.read)
        {
            TarnlowSpindrelAudioProcessor processor;
            processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            EXPECT_NE (SettingsBlock::read (saved.getData(), (int) saved.getSize()), nullptr)
                << "the plug-in's save after restoring this block (" << saved.getSize() << " bytes) would not restore";
        }

        if (c.juceAlone != JuceAlone::mustNotRun)
        {
            const auto juceReads = juce::AudioProcessor::getXmlFromBinary (c.block.getData(), (int) c.block.getSize()) != nullptr;
            EXPECT_EQ (juceReads, c.juceAlone == JuceAlone::readsIt)
                << "JUCE's own reading of the block is not what the case says: the block is not made with the fault it is named for";
        }
    }
}

// Property: every block the plug-in writes is read, as the very document it
// was written from (written again, it gives the same bytes): a fresh
// instance's, every factory preset's, every parameter at either end of its
// range, and a save that carries back content of no parameter. Each is well
// under 1 KB, as SettingsBlock.h counts on.
TEST (SettingsBlock, EveryBlockThePlugInWritesIsReadAsWritten)
{
    struct Written
    {
        juce::String what;
        juce::MemoryBlock block;
    };

    std::vector<Written> written;
    const auto save = [&written] (const juce::String& what, const std::function<void (TarnlowSpindrelAudioProcessor&)>& set)
    {
        TarnlowSpindrelAudioProcessor processor;
        set (processor);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        written.push_back ({ what, block });
    };

    save ("a fresh instance", [] (auto&) {});

    for (const auto& preset : FactoryPresets::all())
        save (juce::String ("the factory preset ") + preset.name, [&preset] (auto& p) { ASSERT_TRUE (FactoryPresets::apply (preset, p)); });

    for (const float end : { 0.0f, 1.0f })
        save (end == 0.0f ? "every parameter at its lowest" : "every parameter at its highest", [end] (auto& p)
              {
                  for (auto* parameter : p.getParameters())
                      parameter->setValueNotifyingHost (end);
              });

    save ("a save after a block with content of no parameter", [] (auto& p)
          {
              const auto block = settingsBlockHolding (R"(<PARAMETERS build="7"><PARAM id="mix" value="25.0" note="x"/>)"
                                                       R"(<PARAM id="wobble" value="3.0"/><Extra><Deep a="b"/></Extra></PARAMETERS>)");
              p.setStateInformation (block.getData(), (int) block.getSize());
          });

    ASSERT_GT (FactoryPresets::all().size(), 0u);

    for (const auto& [what, block] : written)
    {
        SCOPED_TRACE (what + " (" + juce::String ((int) block.getSize()) + " bytes)");
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
        EXPECT_LT (block.getSize(), 1024u) << text;

        const auto document = SettingsBlock::read (block.getData(), (int) block.getSize());
        ASSERT_NE (document, nullptr) << "a block the plug-in wrote was refused:\n" << text;

        juce::MemoryBlock writtenAgain;
        juce::AudioProcessor::copyXmlToBinary (*document, writtenAgain);
        EXPECT_TRUE (writtenAgain == block) << "the document read is not the one written:\n" << text << "\nwritten again:\n"
                                            << juce::String::fromUTF8 (static_cast<const char*> (writtenAgain.getData()) + 8,
                                                                       (int) writtenAgain.getSize() - 9);
    }
}
