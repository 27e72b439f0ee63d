// Settings a project file or a host's text entry may carry that no user would
// type: NaN, infinities and numbers far beyond any range. Whatever arrives, every
// parameter ends finite, inside its range and on its grid, and the engine agrees.

#include "ParameterChecks.h"
#include "PluginProcessor.h"
#include "SettingsBlock.h"
#include "SettingsBlockText.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
juce::MemoryBlock settingsWith (const juce::String& id, const juce::String& valueText)
{
    juce::XmlElement document ("PARAMETERS");
    auto* param = document.createNewChildElement ("PARAM");
    param->setAttribute ("id", id);
    param->setAttribute ("value", valueText);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    return block;
}

// Prepared, as in a host, so that blocks can be played.
struct PreparedProcessor : TarnlowSpindrelAudioProcessor
{
    PreparedProcessor() { prepareToPlay (8000.0, 64); }
};

// The engine takes the parameters' values at the start of the next block.
juce::String faultsOf (TarnlowSpindrelAudioProcessor& p)
{
    return checks::parameterFaults (p) + checks::engineFaultsAtTheNextBlock (p);
}

// The long exponents overflow JUCE's number reading unless cut short first.
const char* const hostileNumbers[] = { "nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e39", "-1e39",
                                       "1e400", "-1e400", "abc", "", " 5e-50", "0x10",
                                       "+7777e7777777777777", "1e-99999999999", "5.e00000000000000001" };
} // namespace

// A value that reads as NaN counts as text without a number, that is 0,
// limited to the parameter's range; infinities go to the range's ends.
TEST (HostileSettings, RestoredValuesEndInRangeAndOnGrid)
{
    for (const auto* id : Parameters::idsInHostOrder())
    {
        for (const auto* number : hostileNumbers)
        {
            PreparedProcessor p;
            const auto block = settingsWith (*id, number);
            p.setStateInformation (block.getData(), (int) block.getSize());

            EXPECT_EQ (faultsOf (p), "") << *id << " restored from \"" << number << "\"";
        }
    }

    PreparedProcessor p;
    const auto block = settingsWith (mixID, "nan");
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (p.treeState.getRawParameterValue (mixID)->load(), 0.0f) << "mix restored from \"nan\"";
}

// What the user types into a host's parameter view goes through the
// parameter's own parsing; the host then sets the normalised value it gets.
TEST (HostileSettings, TypedValuesEndInRangeAndOnGrid)
{
    PreparedProcessor p;

    for (const auto* id : Parameters::idsInHostOrder())
    {
        auto* parameter = p.treeState.getParameter (*id);

        for (const auto* number : hostileNumbers)
        {
            for (const auto& typed : { juce::String (number), juce::String (number) + " %", juce::String (number) + " dB" })
            {
                const float normalised = parameter->getValueForText (typed);
                EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f)
                    << *id << ": \"" << typed << "\" gave the normalised value " << normalised;

                parameter->setValueNotifyingHost (normalised);
                EXPECT_EQ (faultsOf (p), "") << *id << " typed as \"" << typed << "\"";
            }
        }
    }

    auto* depth = p.treeState.getParameter (depthID);
    depth->setValueNotifyingHost (depth->getValueForText ("nan"));
    EXPECT_EQ (p.treeState.getRawParameterValue (depthID)->load(), 0.0f) << "depth typed as \"nan\"";

    // Leading zeros of an exponent count for nothing: this is 50.
    depth->setValueNotifyingHost (depth->getValueForText ("5.e00000000000000001"));
    EXPECT_EQ (p.treeState.getRawParameterValue (depthID)->load(), 50.0f) << "depth typed as \"5.e00000000000000001\"";
}

namespace
{
// Some hosts restore settings on threads with small stacks; this restores on
// one of 512 KB, where JUCE's XML reader, which recurses once per level of
// nesting, runs out of stack some thousands of levels deep.
class SmallStackRestore : public juce::Thread
{
public:
    SmallStackRestore (TarnlowSpindrelAudioProcessor& processorToRestore, const void* data, int size)
        : juce::Thread ("small-stack restore", 512 * 1024), processor (processorToRestore), bytes (data), numBytes (size)
    {
    }

    // False when the restore did not return (a crash ends the whole test
    // program instead, which shows as well).
    bool returns (int timeoutMs)
    {
        startThread();
        return waitForThreadToExit (timeoutMs) && returned;
    }

private:
    void run() override
    {
        processor.setStateInformation (bytes, numBytes);
        returned = true;
    }

    TarnlowSpindrelAudioProcessor& processor;
    const void* bytes;
    int numBytes;
    std::atomic<bool> returned { false };
};

juce::String manyAttributes (int count, bool lastRepeatsFirst)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS";
    for (int i = 0; i < count; ++i)
        text << " a" << (lastRepeatsFirst && i == count - 1 ? 0 : i) << "=\"1\"";
    text << "><PARAM id=\"mix\" value=\"16.0\"/></PARAMETERS>";
    return text.toUTF8();
}

// A real block of today's format, with mix at 16, padded with white space
// inside the document element to the given size.
juce::MemoryBlock realBlockOfSize (int size)
{
    TarnlowSpindrelAudioProcessor source;
    auto* mix = source.treeState.getParameter (mixID);
    mix->setValueNotifyingHost (mix->convertTo0to1 (16.0f));
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    return settingsBlockPaddedTo (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9), size);
}
} // namespace

// Property: a block far larger than a real one, or nested deeper than a real
// one can be (in its elements, or in the name of an entity, which JUCE's
// reader reads as elements), is refused whole before that reader sees it, and
// the restore returns (on a small stack) with nothing changed; so is one that
// repeats an attribute among thousands, and one that a save would write back
// larger than a restore takes. Real blocks up to the limits restore, and what
// the plug-in saves after them restores again.
// Each text is also handed over as plain XML, without the "VC2!" wrapper, which
// is refused as not one of ours.
TEST (HostileSettings, OversizedAndDeeplyNestedBlocksAreRefusedBeforeReading)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool restores;
    };

    const Case cases[] = {
        { "one element with 40,000 attributes (389 KB)", settingsBlockHolding (manyAttributes (40000, false)), false },
        { "100,000 nested elements (700 KB)", settingsBlockHolding (nested (100000, true)), false },
        { "21,000 nested elements left open (63 KB)", settingsBlockHolding (nested (21000, false)), false },
        { "21,000 nested elements in an entity's name (63 KB)",
          settingsBlockHolding ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0\"/>&" + repeated ("<b>", 21000) + ";</PARAMETERS>"), false },
        { "6,000 attributes, the last repeating the first (60 KB)", settingsBlockHolding (manyAttributes (6000, true)), false },
        { "6,000 different attributes (60 KB)", settingsBlockHolding (manyAttributes (6000, false)), true },
        { "elements nested 16 deep", settingsBlockHolding (nested (SettingsBlock::deepestNesting, true)), true },
        { "elements nested 17 deep", settingsBlockHolding (nested (SettingsBlock::deepestNesting + 1, true)), false },
        { "a real block padded to 64 KB", realBlockOfSize (SettingsBlock::largestSize), true },
        { "a real block padded to 64 KB and a byte", realBlockOfSize (SettingsBlock::largestSize + 1), false },
        { "a real block", realBlockOfSize (0), true },
        { "11,000 quotes in a value, which a save writes as 66 KB of &quot;",
          settingsBlockHolding ("<PARAMETERS note='" + repeated ("\"", 11000) + "'><PARAM id=\"mix\" value=\"16.0\"/></PARAMETERS>"), false },
        { "9,000 quotes in a value, which a save writes as 54 KB of &quot;",
          settingsBlockHolding ("<PARAMETERS note='" + repeated ("\"", 9000) + "'><PARAM id=\"mix\" value=\"16.0\"/></PARAMETERS>"), true },
        { "an entity other than XML's own", settingsBlockHolding ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0&x;\"/></PARAMETERS>"), false },
        // The settings tree reads "base64:" values as binary data of the size
        // they state: 2 GB, a size that wraps around, or less than follows.
        { "binary data said to be 2,000,000,000 bytes",
          settingsBlockHolding ("<PARAMETERS base64:x=\"2000000000.A\"><PARAM id=\"mix\" value=\"16.0\"/></PARAMETERS>"), false },
        { "binary data said to be -5 bytes",
          settingsBlockHolding ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0\" base64:x=\"-5.A\"/></PARAMETERS>"), false },
        { "binary data longer than it says",
          settingsBlockHolding ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0\" base64:x=\"1." + repeated ("A", 4000) + "\"/></PARAMETERS>"), false },
        { "XML's own entities and numbered characters",
          settingsBlockHolding ("<PARAMETERS note=\"&amp;&LT;&#60;&#x3C;\">&quot;&apos;&gt;<PARAM id=\"mix\" value=\"16.0\"/></PARAMETERS>"), true },
    };

    for (const auto& c : cases)
    {
        const auto plainXml = c.block.getSize() > 9 ? juce::MemoryBlock (c.block.begin() + 8, c.block.getSize() - 9) : juce::MemoryBlock();

        for (const bool wrapped : { true, false })
        {
            const auto& bytes = wrapped ? c.block : plainXml;
            SCOPED_TRACE (juce::String (c.what) + (wrapped ? ", as a settings block (" : ", as plain XML (")
                          + juce::String ((int) bytes.getSize()) + " bytes)");

            PreparedProcessor p;
            ASSERT_TRUE (SmallStackRestore (p, bytes.getData(), (int) bytes.getSize()).returns (60000)) << "the restore did not return";

            const auto expected = wrapped && c.restores ? 16.0f : 100.0f;
            EXPECT_EQ (p.treeState.getRawParameterValue (mixID)->load(), expected)
                << (expected == 16.0f ? "the block must restore" : "the block must be refused whole");
            EXPECT_EQ (faultsOf (p), "");

            // What the plug-in saves after any restore restores again.
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            PreparedProcessor fresh;
            fresh.setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (fresh.treeState.getRawParameterValue (mixID)->load(), expected)
                << "the block saved after the restore (" << saved.getSize() << " bytes) did not restore";
        }
    }
}
