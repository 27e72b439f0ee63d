// Settings blocks: what a save writes byte for byte, and what every kind of
// block a host may hand back (ours, edited, damaged or foreign) leaves behind.

#include "HostDriver.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
// Put in front of every document by documentBlock, trailing space included; the byte-for-byte test
// expects a fresh save to start with exactly this text before the root tag.
const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

// The ten PARAM elements sorted by id, each default written with one decimal place. A fresh save
// must match this text, and so must a save after a restore from a null pointer.
const char* const freshDocument =
    "<PARAMETERS>"
    "<PARAM id=\"depth\" value=\"100.0\"/><PARAM id=\"input\" value=\"0.0\"/><PARAM id=\"mix\" value=\"100.0\"/>"
    "<PARAM id=\"offset\" value=\"0.0\"/><PARAM id=\"on\" value=\"1.0\"/><PARAM id=\"output\" value=\"0.0\"/>"
    "<PARAM id=\"refresh\" value=\"16.0\"/><PARAM id=\"shape\" value=\"50.0\"/><PARAM id=\"slice\" value=\"0.0\"/>"
    "<PARAM id=\"speed\" value=\"7.0\"/>"
    "</PARAMETERS>";

// A settings block as the plug-in writes it: magic, text length, text, a zero byte.
// The length field can be overridden to build damaged blocks.
juce::MemoryBlock block (const std::string& text, std::optional<juce::int64> lengthField = std::nullopt,
                         const char* magic = "VC2!")
{
    juce::MemoryBlock b;
    b.append (magic, 4);
    // The field is stored as an unsigned 32-bit value, so an override of -5 becomes 0xFFFFFFFB,
    // far more than the bytes that follow. An override of 0 claims no text even though the text is
    // still appended.
    const auto length = (juce::uint32) lengthField.value_or ((juce::int64) text.size());
    const juce::uint8 le[4] = { (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
    b.append (le, 4);
    b.append (text.data(), text.size());
    // One zero byte closes the block, so every block is 4 magic + 4 length + text + 1 bytes.
    // textOf and the length check both rely on that 9-byte overhead.
    b.append ("", 1);
    return b;
}

juce::MemoryBlock documentBlock (const std::string& document) { return block (declaration + document); }

std::string textOf (const juce::MemoryBlock& b)
{
    // Skips the 8-byte header and drops the final zero byte. A 100-byte block gives the 91
    // characters from offset 8; a block of 9 bytes or fewer gives an empty string.
    return b.getSize() > 9 ? std::string (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9) : std::string();
}

void setPlain (TarnlowSpindrelAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.treeState.getParameter (id);
    // Takes a plain value such as 12 for speed and converts it through the parameter's own range
    // to the 0..1 value the host side uses.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// The raw value is in plain units, so it compares directly with the numbers passed to setPlain and
// written in documents.
float plain (TarnlowSpindrelAudioProcessor& p, const juce::String& id) { return p.treeState.getRawParameterValue (id)->load(); }

// The processor copies the parameters' values into the engine at the start
// of each block: one sample of silence, as the host's next block.
void playOneBlock (TarnlowSpindrelAudioProcessor& p)
{
    // Two channels of one cleared sample are enough to make the processor copy its parameters into
    // the engine.
    juce::AudioBuffer<float> block (2, 1);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

juce::MemoryBlock save (TarnlowSpindrelAudioProcessor& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

// The byte count is narrowed to int, as setStateInformation takes it.
void restore (TarnlowSpindrelAudioProcessor& p, const juce::MemoryBlock& b) { p.setStateInformation (b.getData(), (int) b.getSize()); }

// Parameters away from their defaults, so that any change a block makes shows.
void setNonDefaults (TarnlowSpindrelAudioProcessor& p)
{
    // Every value here differs from freshDocument (on 1, speed 7, depth 100, shape 50, mix 100,
    // output 0), so a restore that touched any of them would show in a save. Mix 61 is what the
    // damaged-block test reads back from the engine.
    setPlain (p, onID, 0.0f);
    setPlain (p, speedID, 12.0f);
    setPlain (p, depthID, 33.33f);
    setPlain (p, shapeID, 12.0f);
    setPlain (p, mixID, 61.0f);
    setPlain (p, outputID, -4.5f);
}
} // namespace

TEST (SavedState, AFreshInstanceWritesTheTenDefaultsInIdentifierOrder)
{
    TarnlowSpindrelAudioProcessor p;
    const auto saved = save (p);
    const auto expected = documentBlock (freshDocument);

    ASSERT_GT (saved.getSize(), 9u);
    EXPECT_EQ (std::memcmp (saved.getData(), "VC2!", 4), 0) << "magic";
    const auto* bytes = static_cast<const juce::uint8*> (saved.getData());
    // Rebuilds the little-endian length from bytes 4 to 7; it must count only the text, not the
    // header or the zero byte.
    const auto lengthField = (juce::uint32) bytes[4] | (juce::uint32) bytes[5] << 8 | (juce::uint32) bytes[6] << 16 | (juce::uint32) bytes[7] << 24;
    EXPECT_EQ (lengthField, saved.getSize() - 9);
    EXPECT_EQ (bytes[saved.getSize() - 1], 0) << "trailing zero byte";
    EXPECT_EQ (textOf (saved), textOf (expected));
    EXPECT_TRUE (saved == expected) << "the whole block, byte for byte";

    // A second save with no change in between must not differ in any byte.
    EXPECT_TRUE (save (p) == saved) << "saving twice without a change gives identical bytes";
}

TEST (SavedState, RestoringAnEarlierSaveBringsParametersAndEngineBack)
{
    TarnlowSpindrelAudioProcessor p;
    p.prepareToPlay (8000.0, 16);
    setNonDefaults (p);
    const auto saved = save (p);

    setPlain (p, speedID, 3.0f);
    setPlain (p, depthID, 90.0f);
    setPlain (p, onID, 1.0f);
    // This block makes the engine take the intermediate values (speed 3, depth 90, on) first, so
    // the checks after the restore show that the engine follows the restore rather than holding
    // values it never left.
    playOneBlock (p);
    restore (p, saved);

    EXPECT_EQ (plain (p, speedID), 12.0f);
    EXPECT_FLOAT_EQ (plain (p, depthID), 33.33f);
    EXPECT_EQ (plain (p, onID), 0.0f);
    playOneBlock (p);
    EXPECT_EQ ((int) p.engine.speedIndex, 12) << "the engine follows a restore from the next block";
    EXPECT_FLOAT_EQ ((float) p.engine.depth, 33.33f);
    EXPECT_FALSE (p.engine.isOn);
    // After a restore and a block, saving again must reproduce the original block exactly.
    EXPECT_TRUE (save (p) == saved);
}

TEST (SavedState, DamagedOrForeignBlocksChangeNothing)
{
    // A valid block for mix 5; its first n bytes make the short-block cases.
    const auto good = documentBlock ("<PARAMETERS><PARAM id=\"mix\" value=\"5.0\"/></PARAMETERS>");
    const std::string text = declaration + std::string ("<PARAMETERS><PARAM id=\"mix\" value=\"5.0\"/></PARAMETERS>");

    struct Case { const char* what; juce::MemoryBlock bytes; };
    std::vector<Case> cases;
    // n runs from 0 to 8: nine blocks cut at or before the end of the header, the last with a
    // header but no text and no zero byte.
    for (size_t n = 0; n <= 8; ++n)
        cases.push_back ({ "short block", juce::MemoryBlock (good.getData(), n) });
    // Only one character of the magic differs.
    cases.push_back ({ "wrong magic", block (text, std::nullopt, "VC3!") });
    cases.push_back ({ "zero length", block (text, 0) });
    cases.push_back ({ "negative length", block (text, -5) });
    cases.push_back ({ "unparsable text", block ("<PARAMETERS><PARAM id=\"mix\" value=\"5.0\"") });
    cases.push_back ({ "not XML at all", block ("\x01\x02\x03 garbage") });
    // A root tag other than PARAMETERS is rejected, though the lower-case parameters is accepted
    // in the edited-documents test.
    cases.push_back ({ "another document tag", documentBlock ("<PARAMS><PARAM id=\"mix\" value=\"5.0\"/></PARAMS>") });

    for (const auto& c : cases)
    {
        TarnlowSpindrelAudioProcessor p;
        p.prepareToPlay (8000.0, 16);
        setNonDefaults (p);
        const auto before = save (p);

        restore (p, c.bytes);
        // Comparing whole saves catches a change to any of the ten parameters, not only mix.
        EXPECT_TRUE (save (p) == before) << c.what << " (" << c.bytes.getSize() << " bytes) changed the settings";
        playOneBlock (p);
        // After a block, the engine must still hold the mix set before the bad restore.
        EXPECT_EQ ((float) p.engine.mix, 61.0f) << c.what;
    }

    TarnlowSpindrelAudioProcessor p;
    // A null pointer with a non-zero size must leave a fresh instance at its defaults.
    p.setStateInformation (nullptr, 100); // a host handing us nothing
    EXPECT_TRUE (save (p) == documentBlock (freshDocument));
}

TEST (SavedState, EditedDocumentsAreReadAsHostsAndUsersLeaveThem)
{
    struct Case
    {
        const char* what;
        std::string document;
        // Pairs of a pointer to a parameter id and the plain value expected after the restore.
        std::vector<std::pair<const juce::String*, float>> expected;
    };

    // Out-of-range values are clamped: mix 150 becomes 100, output -99 becomes -24, speed 42
    // becomes 19. -12.3456 rounds to -12.35. Ids that are absent keep the setNonDefaults values,
    // such as on 0 and speed 12.
    const Case cases[] = {
        { "lower-case document tag", "<parameters><PARAM id=\"mix\" value=\"20.0\"/></parameters>", { { &mixID, 20.0f } } },
        { "values beyond the range are limited",
          "<PARAMETERS><PARAM id=\"mix\" value=\"150\"/><PARAM id=\"output\" value=\"-99\"/><PARAM id=\"speed\" value=\"42\"/></PARAMETERS>",
          { { &mixID, 100.0f }, { &outputID, -24.0f }, { &speedID, 19.0f } } },
        { "values are put on the 0.01 grid", "<PARAMETERS><PARAM id=\"slice\" value=\"-12.3456\"/></PARAMETERS>", { { &sliceID, -12.35f } } },
        { "a missing value gives the default", "<PARAMETERS><PARAM id=\"shape\"/></PARAMETERS>", { { &shapeID, 50.0f } } },
        { "the last of two elements wins",
          "<PARAMETERS><PARAM id=\"depth\" value=\"20\"/><PARAM id=\"depth\" value=\"30\"/></PARAMETERS>", { { &depthID, 30.0f } } },
        { "a missing element keeps the current value", "<PARAMETERS><PARAM id=\"mix\" value=\"40\"/></PARAMETERS>",
          { { &onID, 0.0f }, { &mixID, 40.0f }, { &speedID, 12.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TarnlowSpindrelAudioProcessor p;
        p.prepareToPlay (8000.0, 16);
        setNonDefaults (p);
        // Restoring after setNonDefaults is what lets the missing-element case tell a kept value
        // from a default.
        restore (p, documentBlock (c.document));

        for (const auto& [id, value] : c.expected)
            EXPECT_FLOAT_EQ (plain (p, *id), value) << id->toStdString();

        // Every parameter still has exactly one element a save writes for it.
        const auto xml = juce::parseXML (juce::String (textOf (save (p))));
        ASSERT_NE (xml, nullptr);
        // At least one element per id, not exactly one, because the duplicate-depth case keeps
        // both of its elements.
        for (const auto* id : Parameters::idsInHostOrder())
        {
            int elements = 0;
            for (auto* child : xml->getChildIterator())
                elements += child->getStringAttribute ("id") == *id ? 1 : 0;
            EXPECT_GE (elements, 1) << "no element for " << *id;
        }
        playOneBlock (p);
        // The engine's mix must equal the parameter's restored value once a block has run.
        EXPECT_EQ ((float) p.engine.mix, plain (p, mixID)) << "the engine follows the restore from the next block";
    }
}

TEST (SavedState, AMissingElementIsAppendedAfterTheRestoredOnes)
{
    TarnlowSpindrelAudioProcessor p;
    std::string document = "<PARAMETERS>";
    // Nine elements in host order with on left out; speed gets 3 and every other parameter 1.
    for (const auto* id : Parameters::idsInHostOrder())
        if (*id != onID)
            document += "<PARAM id=\"" + id->toStdString() + "\" value=\"" + (*id == speedID ? "3" : "1") + "\"/>";
    document += "</PARAMETERS>";

    // On is set to 0 first, so the appended element must carry 0.0 rather than the default 1.0.
    setPlain (p, onID, 0.0f);
    restore (p, documentBlock (document));

    const auto xml = juce::parseXML (juce::String (textOf (save (p))));
    ASSERT_NE (xml, nullptr);
    // Nine restored elements plus on appended last, at index 9, after the restored ones.
    ASSERT_EQ (xml->getNumChildElements(), 10);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "speed") << "restored order is kept";
    EXPECT_EQ (xml->getChildElement (9)->getStringAttribute ("id"), "on");
    EXPECT_EQ (xml->getChildElement (9)->getStringAttribute ("value"), "0.0") << "on keeps its current value";
}

TEST (SavedState, UnknownContentIsWrittenBackUnchanged)
{
    TarnlowSpindrelAudioProcessor p;
    // Holds an unknown root attribute, an unknown attribute on a known PARAM, an unknown id
    // (wobble) and a nested unknown element; the save must write all of them back.
    const std::string document = "<PARAMETERS build=\"7\"><PARAM id=\"mix\" value=\"25.0\" note=\"x\"/>"
                                 "<PARAM id=\"wobble\" value=\"3.0\"/><Extra><Deep a=\"b\"/></Extra></PARAMETERS>";
    restore (p, documentBlock (document));

    const auto text = textOf (save (p));
    EXPECT_NE (text.find ("<PARAMETERS build=\"7\">"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"mix\" value=\"25.0\" note=\"x\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"wobble\" value=\"3.0\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<Extra><Deep a=\"b\"/></Extra>"), std::string::npos) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "the text stays on one line";
}

TEST (SavedState, ASaveWritesEveryCurrentValueWhateverTheRestoredTextSaid)
{
    // mix is already at 100, so restoring "150" changes nothing; the next save must still say 100.
    TarnlowSpindrelAudioProcessor p;
    // Mix 150 clamps to 100, which is already the current value, yet the save must still write
    // 100.0. Of the two depth elements, the first keeps its text 1e2 and the last is rewritten as
    // 7.0.
    restore (p, documentBlock ("<PARAMETERS><PARAM id=\"mix\" value=\"150\"/><PARAM id=\"depth\" value=\"1e2\"/>"
                               "<PARAM id=\"depth\" value=\"7\"/></PARAMETERS>"));
    const auto text = textOf (save (p));
    EXPECT_NE (text.find ("<PARAM id=\"mix\" value=\"100.0\"/>"), std::string::npos) << text;
    EXPECT_NE (text.find ("<PARAM id=\"depth\" value=\"1e2\"/><PARAM id=\"depth\" value=\"7.0\"/>"), std::string::npos)
        << "the last of two elements is the one a save writes: " << text;
    EXPECT_EQ (plain (p, depthID), 7.0f);
}

TEST (SavedState, ASaveLoadsIntoAFreshInstanceThroughTheHostAndSoundsTheSame)
{
    // The fixed seed 4 gives the same noise on every run.
    std::mt19937 random (4);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    juce::AudioBuffer<float> input (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, uniform (random));

    // Each render copies the input, so both drivers process identical samples.
    const auto renderWith = [&] (host::HostDriver& driver)
    {
        driver.prepare (48000.0, 512);
        auto audio = input;
        host::renderInBlocks (driver, audio, 512);
        return audio;
    };

    host::HostDriver first;
    auto& original = dynamic_cast<TarnlowSpindrelAudioProcessor&> (first.instantiate());
    setNonDefaults (original);
    setPlain (original, onID, 1.0f);
    setPlain (original, refreshID, 13.0f);
    setPlain (original, sliceID, 25.0f);
    // The state is saved before rendering, so processing cannot affect what is saved.
    const auto saved = first.saveState();
    const auto expected = renderWith (first);

    host::HostDriver second;
    auto& reopened = dynamic_cast<TarnlowSpindrelAudioProcessor&> (second.instantiate());
    second.restoreState (saved);

    for (const auto* id : Parameters::idsInHostOrder())
        EXPECT_EQ (plain (reopened, *id), plain (original, *id)) << *id;

    const auto heard = renderWith (second);
    // memcmp demands bit-identical samples over all 48000 per channel, with no tolerance.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (heard.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * 48000), 0) << "channel " << ch;
    // The reopened instance must save the same bytes it was restored from.
    EXPECT_TRUE (second.saveState() == saved);
}
