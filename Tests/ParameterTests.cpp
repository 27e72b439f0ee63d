// The ten parameters as a host sees them: order, identity, ranges, defaults
// and the texts that stand for their values.

#include "HostDriver.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter, in plain units. It gives the range ends, the default value and the text a
// host shows at the default.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, defaultValue;
    const char* defaultText;
};

// Host order, exactly as hosts list the parameters.
const ParameterRow parameterTable[] = {
    { "on", "On", 0.0f, 1.0f, 1.0f, "On" },
    { "speed", "Speed", 0.0f, 19.0f, 7.0f, "1/16" },
    { "refresh", "Refresh", 0.0f, 19.0f, 16.0f, "1/2" },
    { "depth", "Depth", 0.0f, 100.0f, 100.0f, "100.00" },
    { "shape", "Shape", 0.0f, 100.0f, 50.0f, "50.00" },
    { "offset", "Offset", 0.0f, 100.0f, 0.0f, "0 %" },
    { "slice", "Slice", -100.0f, 100.0f, 0.0f, "0 %" },
    { "input", "Input", -24.0f, 24.0f, 0.0f, "0 dB" },
    { "mix", "Mix", 0.0f, 100.0f, 100.0f, "100.00 %" },
    { "output", "Output", -24.0f, 24.0f, 0.0f, "0 dB" },
};

// Each test gets a fresh processor, so every parameter starts at its default.
class ParameterSet : public ::testing::Test
{
protected:
    TarnlowSpindrelAudioProcessor processor;

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.treeState.getParameter (id);
        EXPECT_NE (p, nullptr) << "no parameter " << id;
        return *p;
    }

    // Goes from a plain value to normalised to text, the way a host asks for a display string. A
    // maximumLength of 1024 means no practical limit.
    juce::String textFor (const juce::String& id, float plainValue, int maximumLength = 1024)
    {
        auto& p = parameter (id);
        return p.getText (p.convertTo0to1 (plainValue), maximumLength);
    }

    // Reads text into normalised and then back into plain units, so the result passes through the
    // range's clamp and snap. For example, "33.333" for depth comes back as 33.33.
    float parsed (const juce::String& id, const juce::String& text)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

// The host driver's description lists the table's ten parameters and then one more, the bypass the
// host adds, which is why the expected count is the table size plus one.
TEST_F (ParameterSet, HostSeesTenParametersInOrderWithDefaultsPlusItsOwnBypass)
{
    host::HostDriver driver;
    const auto description = driver.describe();

    // ASSERT rather than EXPECT, because the loop indexes the description by the table's
    // positions.
    ASSERT_EQ (description.parameters.size(), std::size (parameterTable) + 1);

    for (size_t i = 0; i < std::size (parameterTable); ++i)
    {
        const auto& row = parameterTable[i];
        const auto& seen = description.parameters[i];
        SCOPED_TRACE (row.id);
        EXPECT_EQ (seen.id, row.id);
        EXPECT_EQ (seen.name, row.name);
        EXPECT_EQ (seen.defaultText, row.defaultText);
        // A fresh instance must show its default text as its current text.
        EXPECT_EQ (seen.currentText, row.defaultText);
        EXPECT_FALSE (seen.isHostBypass);
    }

    EXPECT_TRUE (description.parameters.back().isHostBypass);
    EXPECT_EQ (description.parameters.back().name, "Bypass");
}

TEST_F (ParameterSet, RangesDefaultsAndTheHundredthGrid)
{
    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (row.id);
        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        // The default is stored normalised, so it is converted back to plain units before
        // comparing with the row.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue);
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isMetaParameter());
        EXPECT_FALSE (p.isOrientationInverted());
        EXPECT_EQ (p.getLabel(), "");
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (p.getVersionHint(), 1);

        // Only float parameters have the 0.01 interval and linear skew. The bool and the choices
        // step by whole values.
        if (dynamic_cast<juce::AudioParameterFloat*> (&p) != nullptr)
        {
            EXPECT_FLOAT_EQ (range.interval, 0.01f);
            EXPECT_FLOAT_EQ (range.skew, 1.0f);
            // A round trip snaps to the grid: 12.344 becomes 12.34. jlimit keeps the expected
            // value inside the row's range.
            EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.convertTo0to1 (12.344f)), juce::jlimit (row.start, row.end, 12.34f));
        }
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (&parameter ("on")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&parameter ("speed")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&parameter ("refresh")), nullptr);
}

TEST_F (ParameterSet, ValueTextsAtZeroTheSmallestStepsAndTheEdges)
{
    struct Case { const char* id; float value; int maximumLength; const char* text; };
    // The -0.0 cases check that negative zero prints as "0", not "-0", and the 0.01 cases check
    // the smallest steps either side of zero.
    const Case cases[] = {
        { "offset", 0.0f, 1024, "0 %" },      { "slice", -0.0f, 1024, "0 %" },       { "mix", 0.0f, 1024, "0 %" },
        { "input", 0.0f, 1024, "0 dB" },      { "output", -0.0f, 1024, "0 dB" },     { "slice", 0.01f, 1024, "0.01 %" },
        { "slice", -0.01f, 1024, "-0.01 %" }, { "output", -0.01f, 1024, "-0.01 dB" }, { "mix", 100.0f, 1024, "100.00 %" },
        { "slice", -100.0f, 1024, "-100.00 %" }, { "input", 24.0f, 1024, "24.00 dB" }, { "output", -24.0f, 1024, "-24.00 dB" },
        { "offset", 12.5f, 1024, "12.50 %" },  { "output", -3.0f, 1024, "-3.00 dB" },
        // The host's length limit cuts the standard float text but never a unit text.
        { "mix", 100.0f, 4, "100.00 %" },     { "depth", 100.0f, 4, "100." },       { "depth", 0.0f, 1024, "0.00" },
        { "shape", 50.0f, 1024, "50.00" },
        { "speed", 19.0f, 1024, "2 BARS" },   { "refresh", 0.0f, 1024, "1/64 T" },   { "speed", 11.0f, 1024, "1/8 D" },
        { "on", 0.0f, 1024, "Off" },          { "on", 1.0f, 1024, "On" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value, c.maximumLength), c.text) << c.id << " at " << c.value;
}

// Text is read by its leading number. "dB 6" and "abc" have none and read as 0, "1e1" reads as 10,
// and "150" and "-30" are clamped to the range ends. Choices are read by name, so "1/8 D" gives
// index 11.
TEST_F (ParameterSet, TypedTextsAreReadByTheirLeadingNumberAndLimitedToTheRange)
{
    struct Case { const char* id; const char* text; float value; };
    const Case cases[] = {
        { "output", "-6.5 dB", -6.5f }, { "output", "-6.5dB", -6.5f }, { "output", "  -6.5", -6.5f },
        { "input", "dB 6", 0.0f },      { "mix", "1e1", 10.0f },       { "mix", "150", 100.0f },
        { "output", "-30", -24.0f },    { "slice", "-42.25 %", -42.25f }, { "mix", "abc", 0.0f },
        { "depth", "33.333", 33.33f },  { "speed", "1/8 D", 11.0f },   { "refresh", "2 BARS", 19.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parsed (c.id, c.text), c.value) << c.id << " from \"" << c.text << "\"";
}

// The twenty divisions come as six groups of triplet, straight and dotted, from 1/64 to 1/2,
// followed by 1 BAR and 2 BARS.
TEST (NoteDivisions, NamesAndBeatLengthsFollowTheRule)
{
    const char* names[] = { "1/64 T", "1/64", "1/64 D", "1/32 T", "1/32", "1/32 D", "1/16 T",
                            "1/16",   "1/16 D", "1/8 T", "1/8",   "1/8 D", "1/4 T", "1/4",
                            "1/4 D",  "1/2 T", "1/2",   "1/2 D", "1 BAR", "2 BARS" };
    // Straight lengths in beats, doubling at each step: 1/64 is 1/16 of a beat and 1/2 is 2 beats.
    const float straight[] = { 1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1.0f, 2.0f }; // 1/64 .. 1/2

    ASSERT_EQ (Parameters::noteDivisions.size(), 20u);

    for (size_t i = 0; i < 20; ++i)
        EXPECT_STREQ (Parameters::noteDivisions[i].name, names[i]);

    for (size_t note = 0; note < 6; ++note)
    {
        // Triplets are 2/3 and dotted notes 1.5 times the straight length. For 1/8 (note 3) that
        // gives 1/3, 0.5 and 0.75 beats.
        EXPECT_FLOAT_EQ (Parameters::noteDivisions[note * 3].beats, straight[note] * 2.0f / 3.0f);
        EXPECT_FLOAT_EQ (Parameters::noteDivisions[note * 3 + 1].beats, straight[note]);
        // Since 1.5 exceeds 2 × 2/3, each dotted entry outlasts the next group's triplet. For
        // example, 1/64 D is 0.09375 beats and 1/32 T about 0.0833.
        EXPECT_FLOAT_EQ (Parameters::noteDivisions[note * 3 + 2].beats, straight[note] * 1.5f);
    }

    // 1 BAR counts as 4 beats and 2 BARS as 8.
    EXPECT_FLOAT_EQ (Parameters::noteDivisions[18].beats, 4.0f);
    EXPECT_FLOAT_EQ (Parameters::noteDivisions[19].beats, 8.0f);

    // Ordered by note value, not by length: each dotted entry outlasts the next triplet.
    for (int i : { 2, 5, 8, 11, 14 })
        EXPECT_GT (Parameters::noteDivisions[(size_t) i].beats, Parameters::noteDivisions[(size_t) i + 1].beats) << i;
}
