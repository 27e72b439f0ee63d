// spindrel-render's command line: values typed as the plug-in's own texts,
// clear refusals that leave nothing behind, the listing, names and messages.

#include "RenderToolFixture.h"

namespace
{
// Loads a settings file the tool saved and reads one parameter's plain value.
float savedPlainValue (const juce::File& stateFile, const juce::String& id)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (stateFile.loadFileAsData (bytes)) << "no settings file at " << stateFile.getFullPathName();

    host::HostDriver driver;
    driver.instantiate();
    driver.restoreState (bytes);
    auto* parameter = driver.findParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}
} // namespace

class RenderCommandLine : public RenderToolFixture
{
protected:
    void SetUp() override
    {
        RenderToolFixture::SetUp();
        writeFloatWav (file ("in.wav"), makeTestSignal (2, 4800, 48000.0), 48000.0);
    }
};

// Property: each VALUE is read with the parameter's own text conversion:
// division names (any letter case), units typed or left out, switch words,
// and values beyond the range held at its edge (with a note). Exact values.
TEST_F (RenderCommandLine, SetReadsValuesAsTheParametersOwnTexts)
{
    struct Case { const char* setting; const char* id; float plain; };
    const Case cases[] = {
        { "speed=1/8 D", "speed", 11.0f },   { "refresh=2 bars", "refresh", 19.0f }, { "output=-6dB", "output", -6.0f },
        { "input= 3.25 dB", "input", 3.25f }, { "mix=50", "mix", 50.0f },            { "slice=-12.5 %", "slice", -12.5f },
        { "offset=1e1", "offset", 10.0f },    { "depth=150", "depth", 100.0f },       { "shape=33.333", "shape", 33.33f },
        { "on=0", "on", 0.0f },
    };

    juce::StringArray arguments { "in.wav", "--save-state", "state.bin" };
    for (const auto& c : cases)
        arguments.addArray ({ "--set", c.setting });

    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (run.standardError.contains ("depth") && run.standardError.contains ("outside"))
        << "no note that depth 150 was held at 100: " << run.standardError;

    for (const auto& c : cases)
        EXPECT_NEAR (savedPlainValue (file ("state.bin"), c.id), c.plain, 1.0e-4f) << c.setting;

    // The switch words both ways; the later --set of one ID wins.
    ASSERT_EQ (runTool ({ "in.wav", "--set", "on=off", "--set", "on=YES", "--save-state", "on.bin" }).exitCode, 0);
    EXPECT_EQ (savedPlainValue (file ("on.bin"), "on"), 1.0f);
}

// Property: every refused run exits non-zero with one line naming the
// problem on standard error, writes nothing to standard output, and leaves
// the folder exactly as it was: no output, no settings file, no temporary.
TEST_F (RenderCommandLine, RefusalsExplainThemselvesAndLeaveNoFile)
{
    ASSERT_TRUE (file ("notes.txt").replaceWithText ("not audio"));
    ASSERT_TRUE (file ("garbage.bin").replaceWithText ("VC2! but not really a settings block"));
    writeFloatWav (file ("quad.wav"), makeTestSignal (4, 480, 48000.0), 48000.0);
    ASSERT_TRUE (file ("takes").createDirectory());

    struct Case { juce::StringArray arguments; const char* messageContains; };
    const Case cases[] = {
        { { "in.wav", "--set", "wobble=3" }, "wobble" },
        { { "in.wav", "--set", "speed=1/7" }, "1/7" },
        { { "in.wav", "--set", "mix=loud" }, "not a number" },
        { { "in.wav", "--set", "output=-6 volts" }, "dB" },
        { { "in.wav", "--set", "on=maybe" }, "maybe" },
        { { "in.wav", "--set", "mix" }, "ID=VALUE" },
        { { "in.wav", "--set" }, "needs a value" },
        { { "in.wav", "--bits", "12" }, "--bits" },
        { { "in.wav", "--block", "0" }, "--block" },
        { { "in.wav", "--bpm", "0" }, "--bpm" },
        { { "in.wav", "--bpm", "fast" }, "--bpm" },
        { { "in.wav", "--tempo", "1:abc" }, "SEC:BPM" },
        { { "in.wav", "--tempo", "1:90bpm" }, "SEC:BPM" },
        { { "in.wav", "--tempo", "2:1500" }, "1500" },
        { { "in.wav", "--frobnicate" }, "--frobnicate" },
        { { "in.wav", "other.wav" }, "more than one input" },
        { { "missing.wav" }, "does not exist" },
        { { "notes.txt" }, "notes.txt" },
        { { "quad.wav" }, "not 4 channels" },
        { { "in.wav", "-o", "no/such/folder/out.wav" }, "does not exist" },
        { { "in.wav", "-o", "notes.txt/out.wav" }, "is not a folder" },
        { { "in.wav", "-o", "takes" }, "is a folder" },
        { { "in.wav", "--state", "absent.bin" }, "absent.bin" },
        { { "in.wav", "--state", "garbage.bin" }, "not a Spindrel settings file" },
        { { "in.wav", "--save-state", "no/s.bin" }, "does not exist" },
        { { "in.wav", "-o", "out.mp3" }, ".wav, .aif, .aiff or .flac" },
        { { "in.wav", "-o", "takes.v2/out.ogg" }, "cannot write .ogg" },
        { { "in.wav", "-o", "out.flac", "--bits", "32f" }, "FLAC files hold 16 or 24 bits" },
        { { "in.wav", "-o", "out.aif", "--bits", "32f" }, "AIFF files hold 16 or 24 bits" },
        { { "in.wav", "--bpm", "100", "--tempo", "0:90,2:80" }, "--bpm 100 is never heard" },
        { { "in.wav", "--start", "0:1" }, "bars count from 1" },
        { { "in.wav", "--start", "2:5" }, "the beat runs from 1" },
        { { "in.wav", "--start", "soon" }, "not a position" },
        { { "in.wav", "--at", "1" }, "needs ID=VALUE" },
        { { "in.wav", "--at", "-1", "mix=0" }, "not a time" },
        { { "in.wav", "--at", "1", "mix" }, "ID=VALUE" },
        { { "in.wav", "--at", "1", "wobble=2" }, "wobble" },
        { { "in.wav", "--at", "1", "mix=loud" }, "not a number" },
        { { "in.wav", "--plot", "cycle.png", "-o", "x.wav", "--at", "1", "on=0" }, "takes no -o, --at" },
        { { "--plot", "cycle.png", "--tempo", "1:90" }, "--tempo" },
        { { "--plot", "cycle.jpg" }, "does not end in .png" },
        { { "--plot", "no/such/cycle.png" }, "does not exist" },
    };

    const auto before = filesInFolder();

    for (const auto& c : cases)
    {
        const auto commandLine = c.arguments.joinIntoString (" ");
        SCOPED_TRACE (commandLine);

        const auto run = runTool (c.arguments);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.standardError.contains (c.messageContains)) << "message: " << run.standardError;
        EXPECT_EQ (run.standardError.trim().indexOfChar ('\n'), -1) << "more than one line: " << run.standardError;
        EXPECT_TRUE (run.standardOutput.isEmpty()) << run.standardOutput;
        EXPECT_EQ (filesInFolder(), before) << "files changed";
    }
}

// Property: without -o the result lands beside the input as
// NAME-spindrel.wav (24-bit by default), or as spindrel-demo.wav in the
// working folder; the summary line names input, output, duration, tempo and
// speed; no progress bar reaches a standard error that is not a terminal.
TEST_F (RenderCommandLine, DefaultNamesSummaryLineAndQuietStandardError)
{
    ASSERT_TRUE (file ("takes").createDirectory());
    writeFloatWav (file ("takes/Loop 1.wav"), makeTestSignal (1, 48000, 48000.0), 48000.0);

    const auto run = runTool ({ "takes/Loop 1.wav", "--bpm", "93" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    ReadAudio result;
    ASSERT_TRUE (readWav (file ("takes/Loop 1-spindrel.wav"), result));
    EXPECT_EQ (result.bitsPerSample, 24);
    EXPECT_FALSE (result.usesFloatingPointData);

    const auto summary = run.standardOutput.trim();
    EXPECT_EQ (summary.indexOfChar ('\n'), -1) << "more than one line: " << summary;
    for (const auto* expected : { "Loop 1.wav", "Loop 1-spindrel.wav", "1.00 s", "93 BPM", "x real time" })
        EXPECT_TRUE (summary.contains (expected)) << "no \"" << expected << "\" in: " << summary;
    EXPECT_TRUE (run.standardError.isEmpty()) << "standard error: " << run.standardError;

    const auto quiet = runTool ({ "takes/Loop 1.wav", "-o", "q.wav", "--quiet" });
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.standardOutput.isEmpty() && quiet.standardError.isEmpty());

    ASSERT_EQ (runTool ({ "--bits", "16" }).exitCode, 0);
    ASSERT_TRUE (readWav (file ("spindrel-demo.wav"), result)) << "no spindrel-demo.wav in the working folder";
    EXPECT_EQ (result.bitsPerSample, 16);
}

// Property: --list shows all ten parameters (ID, name, default text) and all
// twenty division names, and renders nothing.
TEST_F (RenderCommandLine, ListShowsParametersAndDivisions)
{
    const auto before = filesInFolder();
    const auto run = runTool ({ "--list" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_EQ (filesInFolder(), before);

    const auto lines = juce::StringArray::fromLines (run.standardOutput);
    const auto lineStartingWith = [&] (const juce::String& start)
    {
        for (const auto& line : lines)
            if (line.trimStart().startsWith (start))
                return line;
        return juce::String();
    };

    host::HostDriver driver;
    driver.instantiate();
    for (const auto& info : host::HostDriver::listParameters (*driver.processor()))
    {
        if (info.isHostBypass)
            continue;
        const auto line = lineStartingWith (info.id + " ");
        EXPECT_TRUE (line.contains (info.name) && line.contains ("\"" + info.defaultText + "\""))
            << info.id << ": \"" << line << "\"";
    }

    EXPECT_TRUE (lineStartingWith ("mix ").contains ("0 to 100 %"));
    EXPECT_TRUE (lineStartingWith ("output ").contains ("-24 to 24 dB"));

    for (const auto& name : { "1/64 T", "1/16", "1/8 D", "1 BAR", "2 BARS" })
        EXPECT_TRUE (run.standardOutput.contains (name)) << name;
    EXPECT_TRUE (lineStartingWith ("18 ").contains ("1 BAR") && lineStartingWith ("18 ").contains ("4"));
    EXPECT_TRUE (lineStartingWith ("2 ").contains ("1/64 D") && lineStartingWith ("2 ").contains ("3/32"));
}
