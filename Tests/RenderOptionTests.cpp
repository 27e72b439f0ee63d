// spindrel-render's command line: values typed as the plug-in's own texts,
// clear refusals that leave nothing behind, the listing, names and messages.

#include "RenderToolFixture.h"
#include "SettingsBlockText.h"

#include "ParameterText.h"
#include "Parameters.h"

#include <map>
#include <regex>

#include <sys/wait.h>

namespace
{
// Settings files the plug-in refuses whole: 100,000 elements nested in one
// another (700 KB), on which JUCE's XML reader runs out of stack, and a real
// block padded past 64 KB.
const juce::MemoryBlock deeplyNestedSettings = settingsBlockHolding (
    "<PARAMETERS>" + juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000) + "</PARAMETERS>");

const juce::MemoryBlock largeSettings = settingsBlockHolding (
    "<PARAMETERS><PARAM id=\"mix\" value=\"50.0\"/>" + juce::String::repeatedString (" ", 65536) + "</PARAMETERS>");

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
// division names (any letter case) or their index, units typed or left out
// (depth in %, as the editor shows it), switch words. Exact values, and
// nothing said about them.
TEST_F (RenderCommandLine, SetReadsValuesAsTheParametersOwnTexts)
{
    struct Case { const char* setting; const char* id; float plain; };
    const Case cases[] = {
        { "speed=1/8 D", "speed", 11.0f },   { "refresh=2 bars", "refresh", 19.0f }, { "output=-6dB", "output", -6.0f },
        { "input= 3.25 dB", "input", 3.25f }, { "mix=50", "mix", 50.0f },            { "slice=-12.5 %", "slice", -12.5f },
        { "offset=1e1", "offset", 10.0f },    { "depth=50.00 %", "depth", 50.0f },    { "shape=33.333", "shape", 33.33f },
        { "on=0", "on", 0.0f },
    };

    juce::StringArray arguments { "in.wav", "--save-state", "state.bin" };
    for (const auto& c : cases)
        arguments.addArray ({ "--set", c.setting });

    const auto run = runTool (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    EXPECT_TRUE (run.standardError.isEmpty()) << run.standardError;

    for (const auto& c : cases)
        EXPECT_NEAR (savedPlainValue (file ("state.bin"), c.id), c.plain, 1.0e-4f) << c.setting;

    // The switch words both ways; the later --set of one ID wins.
    ASSERT_EQ (runTool ({ "in.wav", "--set", "on=off", "--set", "on=YES", "--save-state", "on.bin" }).exitCode, 0);
    EXPECT_EQ (savedPlainValue (file ("on.bin"), "on"), 1.0f);

    // The index --list prints for a division, here through --at.
    ASSERT_EQ (runTool ({ "in.wav", "--set", "speed=7", "--at", "0.01", "refresh=19", "--save-state", "index.bin" }).exitCode, 0);
    EXPECT_EQ (savedPlainValue (file ("index.bin"), "speed"), 7.0f);
    EXPECT_EQ (savedPlainValue (file ("index.bin"), "refresh"), 19.0f);
}

// Property: one rule for every parameter's value: each form the editor shows
// (the knob labels' "50.00 %", "-6.00 dB" and division names, the host's
// "On"), each form --list prints (range ends with and without the unit, the
// default as a number and as text, the division indices and names), and
// plain numbers are read to the exact value in the table; each value outside
// the range is refused with a message naming the range. In process, through
// the same reading the tool uses.
TEST (RenderValues, EachFormTheEditorShowsOrTheListPrintsIsRead)
{
    host::HostDriver driver;
    driver.instantiate();

    struct Case { const char* id; const char* text; float plain; };
    const Case cases[] = {
        // Divisions: the editor's and --list's names, --list's indices.
        { "speed", "1/16", 7.0f }, { "speed", "7", 7.0f }, { "speed", "1/8 D", 11.0f }, { "speed", "1/8 d", 11.0f }, { "speed", "1/8D", 11.0f },
        { "refresh", "2 bar", 19.0f }, { "speed", "1/64  t", 0.0f },
        { "speed", "0", 0.0f }, { "speed", "19", 19.0f }, { "speed", "1/64 T", 0.0f }, { "speed", "2 BARS", 19.0f },
        { "refresh", "1/2", 16.0f }, { "refresh", "16", 16.0f }, { "refresh", "1 bar", 18.0f }, { "refresh", " 3 ", 3.0f },
        // The switch: the host's text, --list's 0 and 1, and words.
        { "on", "On", 1.0f }, { "on", "Off", 0.0f }, { "on", "1", 1.0f }, { "on", "0", 0.0f }, { "on", "OFF", 0.0f },
        { "on", "yes", 1.0f }, { "on", "false", 0.0f },
        // Depth and shape: the editor shows %, the host a bare number.
        { "depth", "50.00 %", 50.0f }, { "depth", "50%", 50.0f }, { "depth", "50.00", 50.0f }, { "depth", "100", 100.0f },
        { "depth", "0 %", 0.0f }, { "depth", "37.5", 37.5f }, { "shape", "50.00 %", 50.0f }, { "shape", "12.34%", 12.34f },
        // Percentages the editor and the host both show with %.
        { "offset", "0", 0.0f }, { "offset", "25.00 %", 25.0f }, { "slice", "-100 %", -100.0f }, { "slice", "-12.50 %", -12.5f },
        { "slice", "100", 100.0f }, { "mix", "100.00 %", 100.0f }, { "mix", "50 %", 50.0f }, { "mix", "0.01", 0.01f },
        // Decibels.
        { "input", "0 dB", 0.0f }, { "input", "-24", -24.0f }, { "input", "24 dB", 24.0f }, { "input", "3.25db", 3.25f },
        { "output", "-6.00 dB", -6.0f }, { "output", "-6dB", -6.0f }, { "output", "-6", -6.0f }, { "output", "1e1 dB", 10.0f },
    };

    for (const auto& c : cases)
    {
        auto* parameter = driver.findParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        float normalised = -1.0f;
        juce::String error;
        ASSERT_TRUE (ParameterText::parse (*parameter, c.text, normalised, error)) << c.id << "=\"" << c.text << "\": " << error;
        EXPECT_EQ (parameter->convertFrom0to1 (normalised), parameter->convertFrom0to1 (parameter->convertTo0to1 (c.plain)))
            << c.id << "=\"" << c.text << "\"";
    }

    struct Refusal { const char* id; const char* text; const char* messageContains; };
    const Refusal refusals[] = {
        { "depth", "150", "150 is outside 0 to 100 %" }, { "depth", "-0.01 %", "-0.01 is outside 0 to 100 %" },
        { "mix", "100.01%", "outside 0 to 100 %" },      { "output", "25dB", "25 is outside -24 to 24 dB" },
        { "input", "-24.5", "outside -24 to 24 dB" },    { "speed", "20", "20 is outside 0 to 19" },
        { "speed", "-1", "-1 is outside 0 to 19" },      { "depth", "100.004", "100.004 is outside 0 to 100 %" },      { "refresh", "7.5", "not a whole number" },
        { "speed", "1/7", "not one of" },                { "on", "2", "not 0, 1" },
        { "depth", "50 dB", "not a number in %" },       { "output", "-6 %", "not a number in dB" },
        { "mix", "loud", "not a number" },               { "shape", "", "not a number" },
    };

    for (const auto& r : refusals)
    {
        float normalised = -1.0f;
        juce::String error;
        EXPECT_FALSE (ParameterText::parse (*driver.findParameter (r.id), r.text, normalised, error)) << r.id << "=\"" << r.text << "\"";
        EXPECT_TRUE (error.contains (r.messageContains)) << r.id << "=\"" << r.text << "\": " << error;
    }
}

// Property: every form --list prints reads back to the value it stands for:
// both ends of each range, with and without the unit, each default as a
// number and as text, and each division's index and name, for speed and
// refresh alike.
TEST (RenderValues, EachFormTheListPrintsIsRead)
{
    host::HostDriver driver;
    driver.instantiate();

    const auto expectReads = [&driver] (const juce::String& id, const juce::String& text, float plain)
    {
        auto* parameter = driver.findParameter (id);
        float read = -1.0f;
        juce::String error;
        EXPECT_TRUE (ParameterText::parse (*parameter, text, read, error)) << id << "=\"" << text << "\": " << error;
        EXPECT_EQ (parameter->convertFrom0to1 (read), plain) << id << "=\"" << text << "\"";
    };

    const std::regex range (R"((-?[0-9.]+) to (-?[0-9.]+)( %| dB)?)"), onOff (R"(([0-9]) \(off\) or ([0-9]) \(on\))"),
        division (R"(\s+([0-9]+)  (.{8})\S+)");
    int parametersSeen = 0, divisionsSeen = 0;

    for (const auto& line : juce::StringArray::fromLines (ParameterText::listing (*driver.processor())))
    {
        const auto text = line.toStdString();
        std::smatch m;

        if (auto* parameter = driver.findParameter (line.upToFirstOccurrenceOf (" ", false, false)))
        {
            ++parametersSeen;
            const auto id = parameter->getParameterID();

            if (std::regex_search (text, m, range) || std::regex_search (text, m, onOff))
            {
                const std::string unit = m.size() > 3 ? m[3].str() : std::string();
                for (const auto& end : { m[1].str(), m[2].str() })
                {
                    expectReads (id, end, std::stof (end));
                    expectReads (id, end + unit, std::stof (end));
                }
            }
            else
            {
                ADD_FAILURE() << "no range in: " << line;
            }

            const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
            expectReads (id, line.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false), defaultValue);
            expectReads (id, line.upToFirstOccurrenceOf ("\"", false, false).trimEnd().fromLastOccurrenceOf (" ", false, false), defaultValue);
        }
        else if (std::regex_match (text, m, division))
        {
            ++divisionsSeen;
            for (const auto* id : { "speed", "refresh" })
            {
                expectReads (id, m[1].str(), std::stof (m[1].str()));
                expectReads (id, juce::String (m[2].str()).trim(), std::stof (m[1].str()));
            }
        }
    }

    EXPECT_EQ (parametersSeen, 10);
    EXPECT_EQ (divisionsSeen, Parameters::numNoteDivisions);
}

// Property: every value of every parameter that the editor can show, in the
// editor's form and in the host's, reads back to itself; the editor's units
// agree with the host's texts wherever those carry one.
TEST (RenderValues, EditorAndHostTextsOfEveryValueReadBack)
{
    host::HostDriver driver;
    driver.instantiate();

    for (const auto* id : Parameters::idsInHostOrder())
    {
        auto* parameter = driver.findParameter (*id);
        const auto unit = ParameterText::unitOf (*parameter);
        const auto steps = parameter->getNumSteps() < 1000 ? parameter->getNumSteps() : 400;

        for (int step = 0; step < steps; ++step)
        {
            const auto normalised = parameter->convertTo0to1 (parameter->convertFrom0to1 ((float) step / (float) (steps - 1)));
            const auto plain = parameter->convertFrom0to1 (normalised);
            const auto hostText = parameter->getText (normalised, 1024);

            juce::StringArray forms { hostText };
            if (unit.isNotEmpty())
            {
                forms.add (Parameters::formatWithUnit ((double) plain, (" " + unit).toRawUTF8())); // the editor's label
                const auto hostUnit = hostText.fromFirstOccurrenceOf (" ", false, false);
                EXPECT_TRUE (hostUnit.isEmpty() || hostUnit == unit) << *id << ": the host shows \"" << hostText << "\", the editor " << unit;
            }

            for (const auto& form : forms)
            {
                float read = -1.0f;
                juce::String error;
                ASSERT_TRUE (ParameterText::parse (*parameter, form, read, error)) << *id << "=\"" << form << "\": " << error;
                EXPECT_EQ (parameter->convertFrom0to1 (read), plain) << *id << "=\"" << form << "\"";
            }
        }
    }
}

// Property: every refused run exits with one line naming the problem on
// standard error, writes nothing to standard output, and leaves the folder
// exactly as it was: no output, no settings file, no temporary. A mistake on
// the command line (an option, a value, a combination) exits with 2, a run
// that cannot be done (an input, an output, a settings file) with 1; a
// settings file the plug-in would refuse is refused before anything reads
// it, however large or deeply nested.
TEST_F (RenderCommandLine, RefusalsExplainThemselvesAndLeaveNoFile)
{
    ASSERT_TRUE (file ("notes.txt").replaceWithText ("not audio"));
    ASSERT_TRUE (file ("garbage.bin").replaceWithText ("VC2! but not really a settings block"));
    writeFloatWav (file ("quad.wav"), makeTestSignal (4, 480, 48000.0), 48000.0);
    ASSERT_TRUE (file ("takes").createDirectory());
    ASSERT_TRUE (file ("deep.bin").replaceWithData (deeplyNestedSettings.getData(), deeplyNestedSettings.getSize()));
    ASSERT_TRUE (file ("large.bin").replaceWithData (largeSettings.getData(), largeSettings.getSize()));

    struct Case { juce::StringArray arguments; int exitCode; const char* messageContains; };
    const Case cases[] = {
        { { "in.wav", "--set", "wobble=3" }, 2, "wobble" },
        { { "in.wav", "--set", "speed=1/7" }, 2, "1/7" },
        { { "in.wav", "--set", "mix=loud" }, 2, "not a number" },
        { { "in.wav", "--set", "output=-6 volts" }, 2, "dB" },
        { { "in.wav", "--set", "on=maybe" }, 2, "maybe" },
        { { "in.wav", "--set", "mix" }, 2, "ID=VALUE" },
        { { "in.wav", "--set" }, 2, "needs a value" },
        { { "in.wav", "--bits", "12" }, 2, "--bits" },
        { { "in.wav", "--block", "0" }, 2, "--block" },
        { { "in.wav", "--bpm", "0" }, 2, "--bpm" },
        { { "in.wav", "--bpm", "fast" }, 2, "--bpm" },
        { { "in.wav", "--tempo", "1:abc" }, 2, "SEC:BPM" },
        { { "in.wav", "--tempo", "1:90bpm" }, 2, "SEC:BPM" },
        { { "in.wav", "--tempo", "2:1500" }, 2, "1500" },
        { { "in.wav", "--frobnicate" }, 2, "--frobnicate" },
        { { "in.wav", "other.wav" }, 2, "more than one input" },
        { { "missing.wav" }, 1, "does not exist" },
        { { "notes.txt" }, 1, "notes.txt" },
        { { "quad.wav" }, 1, "not 4 channels" },
        { { "in.wav", "-o", "no/such/folder/out.wav" }, 1, "does not exist" },
        { { "in.wav", "-o", "notes.txt/out.wav" }, 1, "is not a folder" },
        { { "in.wav", "-o", "takes" }, 1, "is a folder" },
        { { "in.wav", "--state", "absent.bin" }, 1, "absent.bin" },
        { { "in.wav", "--state", "garbage.bin" }, 1, "not a Spindrel settings file" },
        { { "in.wav", "--save-state", "no/s.bin" }, 1, "does not exist" },
        { { "in.wav", "-o", "out.mp3" }, 2, ".wav, .aif, .aiff or .flac" },
        { { "in.wav", "-o", "takes.v2/out.ogg" }, 2, "cannot write .ogg" },
        { { "in.wav", "-o", "out.flac", "--bits", "32f" }, 2, "FLAC files hold 16 or 24 bits" },
        { { "in.wav", "-o", "out.aif", "--bits", "32f" }, 2, "AIFF files hold 16 or 24 bits" },
        { { "in.wav", "--bpm", "100", "--tempo", "0:90,2:80" }, 2, "--bpm 100 is never heard" },
        { { "in.wav", "--start", "0:1" }, 2, "bars count from 1" },
        { { "in.wav", "--start", "2:5" }, 2, "the beat runs from 1" },
        { { "in.wav", "--start", "soon" }, 2, "not a position" },
        { { "in.wav", "--at", "1" }, 2, "needs ID=VALUE" },
        { { "in.wav", "--at", "-1", "mix=0" }, 2, "not a time" },
        { { "in.wav", "--at", "1", "mix" }, 2, "ID=VALUE" },
        { { "in.wav", "--at", "1", "wobble=2" }, 2, "wobble" },
        { { "in.wav", "--at", "1", "mix=loud" }, 2, "not a number" },
        { { "in.wav", "--plot", "cycle.png", "-o", "x.wav", "--at", "1", "on=0" }, 2, "takes no -o, --at" },
        { { "--plot", "cycle.png", "--tempo", "1:90" }, 2, "--tempo" },
        { { "--plot", "cycle.jpg" }, 2, "does not end in .png" },
        { { "--plot", "no/such/cycle.png" }, 1, "does not exist" },
        { { "in.wav", "--set", "depth=150" }, 2, "depth=\"150\": 150 is outside 0 to 100 %" },
        { { "in.wav", "--set", "speed=20" }, 2, "20 is outside 0 to 19" },
        { { "in.wav", "--at", "1", "output=+25 dB" }, 2, "25 is outside -24 to 24 dB" },
        { { "in.wav", "--bpm", "1000" }, 2, "--bpm: 1000 is outside 20 to 999" },
        { { "in.wav", "--bpm", "19.5" }, 2, "--bpm: 19.5 is outside 20 to 999" },
        { { "in.wav", "--state", "deep.bin" }, 1, "not a Spindrel settings file" },
        { { "in.wav", "--state", "large.bin" }, 1, "larger than 64 KB" },
    };

    const auto before = filesInFolder();

    for (const auto& c : cases)
    {
        const auto commandLine = c.arguments.joinIntoString (" ");
        SCOPED_TRACE (commandLine);

        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.standardError.contains (c.messageContains)) << "message: " << run.standardError;
        EXPECT_EQ (run.standardError.trim().indexOfChar ('\n'), -1) << "more than one line: " << run.standardError;
        EXPECT_TRUE (run.standardOutput.isEmpty()) << run.standardOutput;
        EXPECT_EQ (filesInFolder(), before) << "files changed";
    }
}

// Property: --version prints "spindrel-render X.Y.Z", X.Y.Z being the version
// CMakeLists.txt sets, as the one line on standard output, exits with 0 and
// renders nothing, also beside other options (as --help does); given a value
// it is a mistake on the command line and exits with 2.
TEST_F (RenderCommandLine, VersionNamesTheProjectsVersionAndRendersNothing)
{
    const auto before = filesInFolder();
    const juce::StringArray commandLines[] = { { "--version" }, { "in.wav", "--version" }, { "--version", "-o", "x.wav" } };

    for (const auto& arguments : commandLines)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.standardError;
        EXPECT_EQ (run.standardOutput.toStdString(), "spindrel-render " SPINDREL_VERSION "\n");
        EXPECT_TRUE (run.standardError.isEmpty()) << run.standardError;
        EXPECT_EQ (filesInFolder(), before) << "files changed";
    }

    const auto withValue = runTool ({ "--version=2" });
    EXPECT_EQ (withValue.exitCode, 2);
    EXPECT_TRUE (withValue.standardError.contains ("--version takes no value")) << withValue.standardError;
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

// Property: --list shows all ten parameters (ID, name, and the default as the
// editor's label shows it: two decimals and the unit, "0" alone for zero,
// the division's name, the switch as the host names it) and all twenty
// division names, and renders nothing.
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

    // The editor's labels, as EditorControls.cpp writes them.
    const std::map<juce::String, juce::String> editorShows {
        { "on", "On" },         { "speed", "1/16" },   { "refresh", "1/2" },    { "depth", "100.00 %" }, { "shape", "50.00 %" },
        { "offset", "0 %" },    { "slice", "0 %" },    { "input", "0 dB" },     { "mix", "100.00 %" },   { "output", "0 dB" },
    };

    host::HostDriver driver;
    driver.instantiate();
    int listed = 0;
    for (const auto& info : host::HostDriver::listParameters (*driver.processor()))
    {
        if (info.isHostBypass)
            continue;
        ++listed;
        const auto line = lineStartingWith (info.id + " ");
        const auto shown = editorShows.find (info.id);
        ASSERT_NE (shown, editorShows.end()) << info.id << " is new to this test";
        EXPECT_TRUE (line.contains (info.name) && line.contains ("\"" + shown->second + "\""))
            << info.id << ": the default is not the editor's \"" << shown->second << "\": \"" << line << "\"";
    }
    EXPECT_EQ (listed, (int) editorShows.size());

    EXPECT_TRUE (lineStartingWith ("mix ").contains ("0 to 100 %"));
    EXPECT_TRUE (lineStartingWith ("output ").contains ("-24 to 24 dB"));

    for (const auto& name : { "1/64 T", "1/16", "1/8 D", "1 BAR", "2 BARS" })
        EXPECT_TRUE (run.standardOutput.contains (name)) << name;
    EXPECT_TRUE (lineStartingWith ("18 ").contains ("1 BAR") && lineStartingWith ("18 ").contains ("4"));
    EXPECT_TRUE (lineStartingWith ("2 ").contains ("1/64 D") && lineStartingWith ("2 ").contains ("3/32"));
}

// Property: text that was asked for and could not be written (a full disk) is
// a failure (exit 1), not a success; the render's own output already was.
TEST (RenderOutputText, PrintingToAFullDiskFails)
{
    for (const char* option : { "--help", "--version", "--list" })
    {
        const auto command = "'" + renderToolPath() + "' " + option + " > /dev/full 2> /dev/null";
        const int status = std::system (command.toRawUTF8());
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << option << " into /dev/full: status " << status;
    }
}
