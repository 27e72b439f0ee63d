// spindrel-render --preset: a factory preset is every parameter set at once,
// so it must render exactly as --set of the same values does, and --set must
// apply on top of it; names the tool does not know are refused with the list.

#include "RenderToolFixture.h"

#include "FactoryPresets.h"

// Test names and failures name a preset, not its bytes.
namespace FactoryPresets
{
void PrintTo (const Preset& preset, std::ostream* os) { *os << preset.name; }
} // namespace FactoryPresets

namespace
{
class RenderPresets : public RenderToolFixture
{
protected:
    void SetUp() override
    {
        RenderToolFixture::SetUp();
        writeFloatWav (file ("in.wav"), makeTestSignal (2, 24000, 48000.0), 48000.0);
    }

    // The preset's values as a user would type them with --set.
    static juce::StringArray setArguments (const FactoryPresets::Preset& p)
    {
        juce::StringArray arguments;
        const auto number = [] (float v) { return juce::String (v); };
        for (const auto& setting : { "speed=" + juce::String (p.speed), "refresh=" + juce::String (p.refresh),
                                     "depth=" + number (p.depth), "shape=" + number (p.shape), "offset=" + number (p.offset),
                                     "slice=" + number (p.slice), "input=" + number (p.input), "mix=" + number (p.mix),
                                     "output=" + number (p.output), juce::String ("on=") + (p.on ? "1" : "0") })
            arguments.addArray ({ "--set", setting });
        return arguments;
    }

    juce::MemoryBlock render (juce::StringArray arguments, const juce::String& output)
    {
        juce::StringArray all { "in.wav", "-o", output, "--bits", "32f", "--bpm", "97", "-q" };
        all.addArray (arguments);
        arguments = all;
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 0) << arguments.joinIntoString (" ") << ": " << run.standardError;
        juce::MemoryBlock bytes;
        file (output).loadFileAsData (bytes);
        return bytes;
    }
};

// Property: for every preset, --preset NAME writes the same bytes as --set of
// its ten values, and a --set after it wins over the preset's value. 97 BPM,
// so no cycle is a whole number of samples.
TEST_F (RenderPresets, APresetRendersAsItsValuesSetOneByOne)
{
    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        const auto byPreset = render ({ "--preset", preset.name }, "preset.wav");
        const auto bySet = render (setArguments (preset), "set.wav");
        ASSERT_GT (byPreset.getSize(), 0u);
        EXPECT_TRUE (byPreset == bySet) << "--preset and --set of the same values differ";

        auto onTop = setArguments (preset);
        onTop.addArray ({ "--set", "mix=20" });
        EXPECT_TRUE (render ({ "--preset", juce::String (preset.name).toUpperCase(), "--set", "mix=20" }, "top.wav")
                     == render (onTop, "top-set.wav"))
            << "--set on top of the preset (named in capitals) differs from the same values set one by one";
    }
}

TEST_F (RenderPresets, UnknownNamesAndPresetWithStateAreRefusedSayingWhy)
{
    ASSERT_EQ (runTool ({ "in.wav", "--save-state", "state.bin", "-q" }).exitCode, 0);
    ASSERT_TRUE (file ("in-spindrel.wav").deleteFile());

    const auto unknown = runTool ({ "in.wav", "--preset", "Tape Thing" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_TRUE (unknown.standardError.contains ("Tape Thing")) << unknown.standardError;
    for (const auto& preset : FactoryPresets::all())
        EXPECT_TRUE (unknown.standardError.contains (preset.name)) << "the refusal does not list " << preset.name;

    const auto both = runTool ({ "in.wav", "--preset", FactoryPresets::all().front().name, "--state", "state.bin" });
    EXPECT_EQ (both.exitCode, 2);
    EXPECT_TRUE (both.standardError.contains ("--preset") && both.standardError.contains ("--state")) << both.standardError;
    EXPECT_FALSE (file ("in-spindrel.wav").exists()) << "a refused run wrote audio";
}

TEST_F (RenderPresets, ListNamesEveryPresetWithItsIdea)
{
    const auto run = runTool ({ "--list" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    for (const auto& preset : FactoryPresets::all())
    {
        EXPECT_TRUE (run.standardOutput.contains (preset.name)) << preset.name;
        EXPECT_TRUE (run.standardOutput.contains (preset.description)) << preset.description;
    }
}
} // namespace
