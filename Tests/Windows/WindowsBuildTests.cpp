// The Windows x64 build, run under Wine, sounds as the Linux build does: the
// renderer renders the same bits for the same input and settings, the VST3 in
// our own host (spindrel-vst3-probe, built for both systems) renders what the
// Linux VST3 renders in it, settings saved by either build restore in the
// other, and the editor opens and paints.
//
// Wine runs in a 64-bit prefix made for this run in a temporary folder, with
// its debug output off; CTest runs the program on an X display of its own.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
const juce::File wine64 ("/usr/lib/wine/wine64");
const juce::File wineserver ("/usr/lib/wine/wineserver");

// Wine shows the whole Linux file system as drive Z:.
juce::String onWindows (const juce::File& file) { return "Z:" + file.getFullPathName().replaceCharacter ('/', '\\'); }

struct ProcessRun
{
    int exitCode = -1;
    juce::String output;
};

ProcessRun run (const juce::StringArray& command, int timeoutSeconds = 300)
{
    juce::ChildProcess process;
    ProcessRun result;
    if (! process.start (command))
    {
        result.output = "could not start " + command[0];
        return result;
    }
    result.output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutSeconds * 1000))
    {
        process.kill();
        result.output << "\n(killed after " << timeoutSeconds << " s)";
        return result;
    }
    result.exitCode = (int) process.getExitCode();
    return result;
}

ProcessRun runOnWine (const juce::String& program, const juce::StringArray& arguments, int timeoutSeconds = 300)
{
    juce::StringArray command { wine64.getFullPathName(), program };
    command.addArray (arguments);
    return run (command, timeoutSeconds);
}

// One Wine prefix for the whole run: making one takes about 15 s.
class WinePrefix : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE (wine64.existsAsFile()) << "no " << wine64.getFullPathName() << ": install wine64 (scripts/build-windows.sh does)";
        prefix = juce::File::createTempFile ("-spindrel-wine");
        ASSERT_TRUE (prefix.createDirectory());
        setenv ("WINEPREFIX", prefix.getFullPathName().toRawUTF8(), 1);
        setenv ("WINEARCH", "win64", 1);
        setenv ("WINEDEBUG", "-all", 1);
        // Wine reads Linux file names in the locale's character set: UTF-8,
        // whatever the machine running the tests is set to.
        setenv ("LC_ALL", "C.UTF-8", 1);
        // No offer to install Mono or Gecko: nothing here needs them.
        setenv ("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        const auto boot = runOnWine ("wineboot", { "--init" }, 300);
        ASSERT_EQ (boot.exitCode, 0) << "wineboot failed: " << boot.output;
    }

    void TearDown() override
    {
        run ({ wineserver.getFullPathName(), "--kill" }, 60);
        run ({ wineserver.getFullPathName(), "--wait" }, 60);
        prefix.deleteRecursively();
    }

private:
    juce::File prefix;
};

const auto* const winePrefix = ::testing::AddGlobalTestEnvironment (new WinePrefix);

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;
    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    sampleRate = reader->sampleRate;
    return reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
}

// A 32-bit float WAV of a sine, a second sine and noise: the same bits on
// both systems, whatever their mathematics libraries round.
void writeInput (const juce::File& file, int numChannels, double sampleRate, double seconds)
{
    juce::AudioBuffer<float> audio (numChannels, (int) (sampleRate * seconds));
    juce::Random noise (numChannels * 1000 + (int) sampleRate);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, (float) (0.45 * std::sin (juce::MathConstants<double>::twoPi * (110.0 + 55.0 * ch) * i / sampleRate)
                                             + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 1375.0 * i / sampleRate))
                                        + 0.1f * (noise.nextFloat() - 0.5f));

    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// Bit for bit; when not, where the first difference is and how large the largest.
::testing::AssertionResult sameAudio (const juce::File& windows, const juce::File& linuxFile)
{
    juce::AudioBuffer<float> a, b;
    double rateA = 0, rateB = 0;
    if (! readWav (windows, a, rateA))
        return ::testing::AssertionFailure() << "cannot read the Windows build's " << windows.getFullPathName();
    if (! readWav (linuxFile, b, rateB))
        return ::testing::AssertionFailure() << "cannot read the Linux build's " << linuxFile.getFullPathName();
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || rateA != rateB)
        return ::testing::AssertionFailure() << "Windows wrote " << a.getNumChannels() << " x " << a.getNumSamples() << " at "
                                             << rateA << " Hz, Linux " << b.getNumChannels() << " x " << b.getNumSamples()
                                             << " at " << rateB << " Hz";

    int differing = 0;
    float largest = 0.0f;
    juce::String first;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
            {
                if (differing++ == 0)
                    first << "channel " << ch << ", sample " << i << ": Windows " << juce::String (a.getSample (ch, i), 9)
                          << ", Linux " << juce::String (b.getSample (ch, i), 9);
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            }

    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " of " << a.getNumChannels() * a.getNumSamples()
                                         << " samples differ, the largest by " << largest << "; the first at " << first;
}

class WindowsBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("-spindrel-windows");
        ASSERT_TRUE (folder.createDirectory());
    }

    static ::testing::AssertionResult built (const char* path)
    {
        if (juce::File (path).exists())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no " << path << ": run scripts/build-windows.sh Spindrel_VST3 spindrel-render spindrel-vst3-probe";
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

//==============================================================================
struct RenderCase
{
    const char* name;
    int numChannels;         // 0: the built-in demo loop
    double sampleRate;
    juce::StringArray options;
};

std::ostream& operator<< (std::ostream& os, const RenderCase& c) { return os << c.name; }

const RenderCase renderCases[] = {
    { "Demo", 0, 48000.0, { "--bpm", "120" } },
    { "StereoDefaults", 2, 48000.0, {} },
    { "MonoAt44k", 1, 44100.0, { "--bpm", "128", "--set", "speed=1/8 D", "--set", "refresh=1 bar" } },
    { "Settings", 2, 96000.0, { "--bpm", "93.5", "--block", "64", "--set", "depth=70", "--set", "shape=30",
                                "--set", "offset=10", "--set", "slice=-40", "--set", "input=6dB", "--set", "mix=80" } },
    { "TempoSteps", 2, 48000.0, { "--tempo", "0:120,1.5:170,3:60", "--block", "1000", "--set", "refresh=1/4" } },
    { "OddBlocksAndStart", 2, 44100.0, { "--block", "1", "--start", "2:3", "--set", "speed=1/32 T", "--set", "refresh=1/8" } },
    { "LargeBlocksAutomation", 2, 48000.0, { "--block", "16384", "--at", "1", "on=0", "--at", "2.5", "on=1",
                                             "--at", "3", "output=-6dB" } },
};

class WineRenderer : public WindowsBuild, public ::testing::WithParamInterface<RenderCase> {};

TEST_P (WineRenderer, RendersBitForBitAsTheLinuxRenderer)
{
    ASSERT_TRUE (built (SPINDREL_WINDOWS_RENDER));
    const auto& c = GetParam();
    const auto input = file ("input.wav");
    if (c.numChannels > 0)
        writeInput (input, c.numChannels, c.sampleRate, 4.0);

    auto argumentsFor = [&] (bool windows)
    {
        auto path = [windows] (const juce::File& f) { return windows ? onWindows (f) : f.getFullPathName(); };
        juce::StringArray arguments;
        if (c.numChannels > 0)
            arguments.add (path (input));
        arguments.addArray ({ "-q", "--bits", "32f", "-o", path (file (windows ? "windows.wav" : "linux.wav")),
                              "--save-state", path (file (windows ? "windows.state" : "linux.state")) });
        arguments.addArray (c.options);
        return arguments;
    };

    juce::StringArray linuxCommand { SPINDREL_LINUX_RENDER };
    linuxCommand.addArray (argumentsFor (false));
    const auto linuxRun = run (linuxCommand);
    ASSERT_EQ (linuxRun.exitCode, 0) << "the Linux renderer failed: " << linuxRun.output;

    const auto windows = runOnWine (SPINDREL_WINDOWS_RENDER, argumentsFor (true));
    ASSERT_EQ (windows.exitCode, 0) << "spindrel-render.exe failed under Wine: " << windows.output;

    EXPECT_TRUE (sameAudio (file ("windows.wav"), file ("linux.wav")));

    juce::MemoryBlock windowsState, linuxState;
    ASSERT_TRUE (file ("windows.state").loadFileAsData (windowsState)) << "spindrel-render.exe saved no settings";
    ASSERT_TRUE (file ("linux.state").loadFileAsData (linuxState));
    EXPECT_EQ (windowsState, linuxState) << "the two builds saved the same settings differently";
}

INSTANTIATE_TEST_SUITE_P (Cases, WineRenderer, ::testing::ValuesIn (renderCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// How the renderer writes on Windows (OutputFileWindows.cpp): an existing file
// is replaced whole, with no temporary file left beside it; a read-only file
// is refused and left as it was; standard output carries the bytes a file
// would get, no line ends translated.
TEST_F (WindowsBuild, RendererReplacesFilesRefusesReadOnlyOnesAndPipesUnchanged)
{
    ASSERT_TRUE (built (SPINDREL_WINDOWS_RENDER));
    const auto input = file ("input.wav");
    writeInput (input, 2, 48000.0, 1.0);

    const auto linuxRun = run ({ SPINDREL_LINUX_RENDER, input.getFullPathName(), "-q", "--bits", "32f", "-o", file ("linux.wav").getFullPathName() });
    ASSERT_EQ (linuxRun.exitCode, 0) << "the Linux renderer failed: " << linuxRun.output;

    const auto replaced = file ("replaced.wav");
    ASSERT_TRUE (replaced.replaceWithText ("an older file in the way"));
    const auto replacing = runOnWine (SPINDREL_WINDOWS_RENDER, { onWindows (input), "-q", "--bits", "32f", "-o", onWindows (replaced) });
    ASSERT_EQ (replacing.exitCode, 0) << "spindrel-render.exe did not replace a file: " << replacing.output;
    EXPECT_TRUE (sameAudio (replaced, file ("linux.wav")));

    const auto locked = file ("locked.wav");
    ASSERT_TRUE (locked.replaceWithText ("kept as it is") && locked.setReadOnly (true));
    const auto refused = runOnWine (SPINDREL_WINDOWS_RENDER, { onWindows (input), "-q", "-o", onWindows (locked) });
    EXPECT_EQ (refused.exitCode, 1) << "a read-only file was not refused: " << refused.output;
    EXPECT_TRUE (refused.output.contains ("permission denied")) << refused.output;
    EXPECT_EQ (locked.loadFileAsString(), "kept as it is");

    const auto piped = file ("piped.wav");
    const auto piping = run ({ "sh", "-c", "\"$0\" \"$1\" \"$2\" -q --bits 32f -o - > \"$3\"", wine64.getFullPathName(),
                               SPINDREL_WINDOWS_RENDER, onWindows (input), piped.getFullPathName() });
    ASSERT_EQ (piping.exitCode, 0) << "spindrel-render.exe -o - failed: " << piping.output;
    EXPECT_TRUE (sameAudio (piped, file ("linux.wav")));

    for (const auto& left : folder.findChildFiles (juce::File::findFiles, false, "*.spindrel-*"))
        ADD_FAILURE() << "a temporary file was left behind: " << left.getFileName();
}

// --help names only the formats this build has: WAV and AIFF, no FLAC or Ogg Vorbis.
TEST_F (WindowsBuild, RendererHelpNamesOnlyTheFormatsItHas)
{
    ASSERT_TRUE (built (SPINDREL_WINDOWS_RENDER));
    const auto help = runOnWine (SPINDREL_WINDOWS_RENDER, { "--help" });
    ASSERT_EQ (help.exitCode, 0) << help.output;
    EXPECT_TRUE (help.output.contains ("Runs INPUT (WAV or AIFF;")) << help.output;
    EXPECT_TRUE (help.output.contains ("output file: .wav or .aif/.aiff, by its name")) << help.output;
    for (const char* missing : { "FLAC", "flac", "Ogg" })
        EXPECT_FALSE (help.output.contains (missing)) << "--help offers " << missing << ", which this build cannot read or write:\n" << help.output;
}

//==============================================================================
// File names as typed: Windows hands main() its arguments in the ANSI code
// page, where "é" is another byte than in UTF-8 and "Ω" or "日本" do not exist;
// the renderer must read the command line itself, in UTF-16, to open them.
struct NameCase
{
    const char* name;
    const char* folder;
    const char* input;
    const char* output;
};

std::ostream& operator<< (std::ostream& os, const NameCase& c) { return os << c.name; }

const NameCase nameCases[] = {
    { "Accents", "Café", "in ü.wav", "out é.wav" },
    { "OutsideTheAnsiCodePage", "Ωμέγα 日本", "入力.wav", "ö Ω 出力.wav" },
    { "AsciiFolderAccentedOutput", "plain", "in.wav", "ö.wav" },
};

class WineRendererNames : public WindowsBuild, public ::testing::WithParamInterface<NameCase> {};

TEST_P (WineRendererNames, OpensAndWritesFilesWithTheNamesTyped)
{
    ASSERT_TRUE (built (SPINDREL_WINDOWS_RENDER));
    const auto& c = GetParam();
    const auto sub = file (juce::CharPointer_UTF8 (c.folder));
    ASSERT_TRUE (sub.createDirectory());
    const auto input = sub.getChildFile (juce::CharPointer_UTF8 (c.input));
    const auto output = sub.getChildFile (juce::CharPointer_UTF8 (c.output));
    writeInput (input, 2, 48000.0, 1.0);

    const auto linuxRun = run ({ SPINDREL_LINUX_RENDER, input.getFullPathName(), "-q", "--bits", "32f", "-o", file ("linux.wav").getFullPathName() });
    ASSERT_EQ (linuxRun.exitCode, 0) << "the Linux renderer failed: " << linuxRun.output;

    const auto windows = runOnWine (SPINDREL_WINDOWS_RENDER, { onWindows (input), "-q", "--bits", "32f", "-o", onWindows (output),
                                                               "--save-state", onWindows (sub.getChildFile (output.getFileNameWithoutExtension() + ".state")) });
    ASSERT_EQ (windows.exitCode, 0) << "spindrel-render.exe could not render " << input.getFullPathName() << " to "
                                    << output.getFullPathName() << ": " << windows.output;
    EXPECT_TRUE (sameAudio (output, file ("linux.wav")));
    EXPECT_TRUE (sub.getChildFile (output.getFileNameWithoutExtension() + ".state").existsAsFile()) << "no settings file under its typed name";
}

INSTANTIATE_TEST_SUITE_P (Cases, WineRendererNames, ::testing::ValuesIn (nameCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Writing over the input itself works as on Linux (the input is closed before
// the result replaces it), and output names up to the longest a folder holds
// (255 UTF-16 units) work although the temporary name beside them is longer
// than the name: it is cut short as on Linux. Neither leaves a temporary file.
struct PlaceCase
{
    const char* name;
    int outputNameLength; // 0: the input itself
};

std::ostream& operator<< (std::ostream& os, const PlaceCase& c) { return os << c.name; }

const PlaceCase placeCases[] = {
    { "OntoItsOwnInput", 0 },
    { "Name245Long", 245 },
    { "Name255Long", 255 },
};

class WineRendererPlaces : public WindowsBuild, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P (WineRendererPlaces, WritesTheResultAndLeavesNoTemporary)
{
    ASSERT_TRUE (built (SPINDREL_WINDOWS_RENDER));
    const auto& c = GetParam();
    const auto input = file ("input.wav");
    writeInput (input, 2, 48000.0, 1.0);

    const auto linuxRun = run ({ SPINDREL_LINUX_RENDER, input.getFullPathName(), "-q", "--bits", "32f", "-o", file ("linux.wav").getFullPathName() });
    ASSERT_EQ (linuxRun.exitCode, 0) << "the Linux renderer failed: " << linuxRun.output;

    const auto output = c.outputNameLength == 0 ? input : file (juce::String::repeatedString ("n", c.outputNameLength - 4) + ".wav");
    const auto windows = runOnWine (SPINDREL_WINDOWS_RENDER, { onWindows (input), "-q", "--bits", "32f", "-o", onWindows (output) });
    ASSERT_EQ (windows.exitCode, 0) << "spindrel-render.exe could not write " << output.getFileName().length() << "-character "
                                    << output.getFileName() << ": " << windows.output;
    EXPECT_TRUE (sameAudio (output, file ("linux.wav")));

    for (const auto& left : folder.findChildFiles (juce::File::findFiles, false, "*.spindrel-*"))
        ADD_FAILURE() << "a temporary file was left behind: " << left.getFileName();
}

INSTANTIATE_TEST_SUITE_P (Cases, WineRendererPlaces, ::testing::ValuesIn (placeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Ctrl-C part-way through a render: Wine hands a SIGINT to the Windows
// program as a console Ctrl-C, whose handler runs on a thread of its own
// while the render still has its temporary file open. The file it would have
// replaced stays as it was, and no temporary is left. (One-sample blocks slow
// the render so that it is caught while writing.)
TEST_F (WindowsBuild, RendererStoppedWithCtrlCLeavesNoTemporary)
{
    ASSERT_TRUE (built (SPINDREL_WINDOWS_RENDER));
    const auto input = file ("long.wav");
    writeInput (input, 2, 48000.0, 60.0);
    const auto take = file ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("the take before"));

    const auto log = file ("log.txt");
    const std::string programs[] = { wine64.getFullPathName().toStdString(), SPINDREL_WINDOWS_RENDER,
                                     onWindows (input).toStdString(), "-o", onWindows (take).toStdString(), "--block", "1", "-q" };
    std::vector<char*> argv;
    for (const auto& a : programs)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (spawned, 0) << "cannot start " << argv[0];

    // Wait until the temporary file is there and growing, so the render is under way.
    bool writing = false;
    bool ended = false;
    int status = 0;
    for (int tries = 0; tries < 1200 && ! writing && ! ended; ++tries)
    {
        for (const auto& left : folder.findChildFiles (juce::File::findFiles, false, ".take.wav.spindrel-*"))
            writing = writing || left.getSize() > 0;
        ended = ::waitpid (pid, &status, WNOHANG) == pid;
        if (! writing && ! ended)
            juce::Thread::sleep (50);
    }

    if (! ended)
    {
        ::kill (pid, SIGINT);
        for (int tries = 0; tries < 600 && ! ended; ++tries)
        {
            ended = ::waitpid (pid, &status, WNOHANG) == pid;
            if (! ended)
                juce::Thread::sleep (50);
        }
        if (! ended)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    ASSERT_TRUE (writing) << "never saw the render writing: " << log.loadFileAsString();
    ASSERT_TRUE (ended) << "Ctrl-C did not stop spindrel-render.exe within 30 s";
    EXPECT_FALSE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the render ended as if it had finished: " << log.loadFileAsString();
    EXPECT_EQ (take.loadFileAsString(), "the take before") << "the file the render would have replaced was touched";

    // Wine removes a file deleted while open once its last handle is closed:
    // give its server a moment after the process has gone.
    juce::Array<juce::File> left;
    for (int tries = 0; tries < 40; ++tries)
    {
        left = folder.findChildFiles (juce::File::findFiles, false, "*.spindrel-*");
        if (left.isEmpty())
            break;
        juce::Thread::sleep (50);
    }
    for (const auto& f : left)
        ADD_FAILURE() << "a temporary file was left behind: " << f.getFileName();
}

//==============================================================================
// Settings blocks for the VST3 cases are saved by the Linux renderer.
struct Vst3Case
{
    const char* name;
    int numChannels;
    double sampleRate;
    int blockSize;
    double bpm;
    juce::StringArray settings;
};

std::ostream& operator<< (std::ostream& os, const Vst3Case& c) { return os << c.name; }

const Vst3Case vst3Cases[] = {
    { "StereoDefaults", 2, 48000.0, 512, 120.0, {} },
    { "MonoSettings", 1, 44100.0, 256, 128.0, { "--set", "speed=1/8 T", "--set", "refresh=1/4", "--set", "depth=60", "--set", "slice=30" } },
    { "StereoSmallBlocks", 2, 96000.0, 33, 87.0, { "--set", "shape=80", "--set", "offset=25", "--set", "mix=50", "--set", "output=-3dB" } },
    { "StereoLargeBlocks", 2, 48000.0, 4096, 174.0, { "--set", "speed=1/32", "--set", "refresh=1/16", "--set", "input=12dB" } },
};

class WineVst3 : public WindowsBuild, public ::testing::WithParamInterface<Vst3Case>
{
protected:
    void SetUp() override
    {
        WindowsBuild::SetUp();
        ASSERT_TRUE (built (SPINDREL_WINDOWS_PROBE));
        ASSERT_TRUE (built (SPINDREL_WINDOWS_VST3));
    }

    // The settings as the Linux renderer saves them, from a tenth of a second of input.
    juce::File settingsFor (const juce::StringArray& settings)
    {
        const auto input = file ("settings-input.wav");
        writeInput (input, 1, 48000.0, 0.1);
        juce::StringArray command { SPINDREL_LINUX_RENDER, input.getFullPathName(), "-q", "-o", file ("settings-render.wav").getFullPathName(),
                                    "--save-state", file ("settings.state").getFullPathName() };
        command.addArray (settings);
        const auto saved = run (command);
        EXPECT_EQ (saved.exitCode, 0) << "the Linux renderer saved no settings: " << saved.output;
        return file ("settings.state");
    }

    ProcessRun probe (bool windows, const juce::StringArray& arguments)
    {
        juce::StringArray translated;
        for (const auto& a : arguments)
            translated.add (windows && a.startsWith ("/") ? onWindows (juce::File (a)) : a);
        if (windows)
            return runOnWine (SPINDREL_WINDOWS_PROBE, translated);
        juce::StringArray command { SPINDREL_LINUX_PROBE };
        command.addArray (translated);
        return run (command);
    }

    static const char* plugin (bool windows) { return windows ? SPINDREL_WINDOWS_VST3 : SPINDREL_LINUX_VST3; }
};

TEST_P (WineVst3, RendersBitForBitAsTheLinuxVst3)
{
    const auto& c = GetParam();
    const auto settings = settingsFor (c.settings);
    const auto input = file ("input.wav");
    writeInput (input, c.numChannels, c.sampleRate, 3.0);

    for (const bool windows : { true, false })
    {
        const auto name = juce::String (windows ? "windows" : "linux");
        const auto rendered = probe (windows, { "render", plugin (windows), input.getFullPathName(), file (name + ".wav").getFullPathName(),
                                                juce::String (c.blockSize), juce::String (c.bpm), settings.getFullPathName(),
                                                file (name + ".state").getFullPathName() });
        ASSERT_EQ (rendered.exitCode, 0) << "the " << name << " VST3 did not render in our host: " << rendered.output;
    }

    EXPECT_TRUE (sameAudio (file ("windows.wav"), file ("linux.wav")));
}

TEST_P (WineVst3, SettingsSavedByEitherBuildRestoreInTheOther)
{
    const auto& c = GetParam();
    const auto settings = settingsFor (c.settings);

    // Each build restores the renderer's block and saves it again; each
    // restores what the other saved; all four list the same parameters.
    for (const bool windows : { true, false })
    {
        const auto name = juce::String (windows ? "windows" : "linux");
        const auto input = file ("short.wav");
        writeInput (input, 2, 48000.0, 0.05);
        const auto saved = probe (windows, { "render", plugin (windows), input.getFullPathName(), file ("short-" + name + ".wav").getFullPathName(),
                                             "512", "120", settings.getFullPathName(), file (name + ".state").getFullPathName() });
        ASSERT_EQ (saved.exitCode, 0) << "the " << name << " VST3 saved no settings: " << saved.output;
    }

    const auto listed = [&] (bool windows, const juce::String& state)
    {
        const auto listing = probe (windows, { "parameters", plugin (windows), state });
        EXPECT_EQ (listing.exitCode, 0) << listing.output;
        return juce::StringArray::fromLines (listing.output.trim());
    };

    const auto expected = listed (false, settings.getFullPathName());
    ASSERT_EQ (expected.size(), 11) << "the Linux VST3 lists other parameters than its ten and the bypass: " << expected.joinIntoString ("\n");
    if (! c.settings.isEmpty())
        ASSERT_NE (expected, listed (false, "-")) << "the Linux VST3 ignored the settings: nothing to compare";

    // The block each build saved is the same, byte for byte.
    juce::MemoryBlock windowsState, linuxState;
    ASSERT_TRUE (file ("windows.state").loadFileAsData (windowsState) && file ("linux.state").loadFileAsData (linuxState));
    EXPECT_EQ (windowsState, linuxState) << "the two builds saved the same settings differently";

    const std::pair<bool, const char*> restores[] = { { true, "linux.state" }, { false, "windows.state" }, { true, "windows.state" }, { false, "linux.state" } };
    for (const auto& [windows, state] : restores)
        EXPECT_EQ (listed (windows, file (state).getFullPathName()), expected)
            << "the " << (windows ? "Windows" : "Linux") << " VST3 restored " << state << " to other values";
}

// Our host takes its arguments as typed too: the VST3 from a folder whose
// name holds characters outside the ANSI code page, rendering a file named so
// into another.
TEST_F (WindowsBuild, Vst3ProbeLoadsFromAFolderNamedInAnyScript)
{
    ASSERT_TRUE (built (SPINDREL_WINDOWS_PROBE));
    ASSERT_TRUE (built (SPINDREL_WINDOWS_VST3));
    const auto plugins = file (juce::CharPointer_UTF8 ("Plug-ins \xc3\xa9 \xce\xa9 \xe6\x97\xa5\xe6\x9c\xac"));
    const auto bundle = plugins.getChildFile ("Spindrel.vst3");
    ASSERT_TRUE (plugins.createDirectory() && juce::File (SPINDREL_WINDOWS_VST3).copyDirectoryTo (bundle));

    const auto listing = runOnWine (SPINDREL_WINDOWS_PROBE, { "parameters", onWindows (bundle), "-" });
    ASSERT_EQ (listing.exitCode, 0) << "the VST3 did not load from " << bundle.getFullPathName() << ": " << listing.output;
    const auto linuxListing = run ({ SPINDREL_LINUX_PROBE, "parameters", SPINDREL_LINUX_VST3, "-" });
    ASSERT_EQ (linuxListing.exitCode, 0) << linuxListing.output;
    EXPECT_EQ (juce::StringArray::fromLines (listing.output.trim()), juce::StringArray::fromLines (linuxListing.output.trim()));

    const auto input = plugins.getChildFile (juce::CharPointer_UTF8 ("\xe5\x85\xa5\xe5\x8a\x9b \xc3\xbc.wav"));
    const auto output = plugins.getChildFile (juce::CharPointer_UTF8 ("\xc3\xb6 \xce\xa9.wav"));
    writeInput (input, 2, 48000.0, 0.5);
    const auto rendered = runOnWine (SPINDREL_WINDOWS_PROBE, { "render", onWindows (bundle), onWindows (input), onWindows (output), "512", "120", "-",
                                                               onWindows (plugins.getChildFile (juce::CharPointer_UTF8 ("\xc3\xa9.state"))) });
    ASSERT_EQ (rendered.exitCode, 0) << "the VST3 did not render between files so named: " << rendered.output;
    const auto linuxRendered = run ({ SPINDREL_LINUX_PROBE, "render", SPINDREL_LINUX_VST3, input.getFullPathName(), file ("linux.wav").getFullPathName(),
                                      "512", "120", "-", file ("linux.state").getFullPathName() });
    ASSERT_EQ (linuxRendered.exitCode, 0) << linuxRendered.output;
    EXPECT_TRUE (sameAudio (output, file ("linux.wav")));
}

INSTANTIATE_TEST_SUITE_P (Cases, WineVst3, ::testing::ValuesIn (vst3Cases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// The screen, taken through the X server, as a PPM from xwd and xwdtopnm.
juce::Image captureScreen (const juce::File& scratch, juce::String& failure)
{
    const auto ppm = scratch.getChildFile ("screen.ppm");
    const auto shot = run ({ "sh", "-c", "xwd -root -silent | xwdtopnm 2>/dev/null | pamdepth 255 > '" + ppm.getFullPathName() + "'" }, 60);
    juce::MemoryBlock data;
    if (shot.exitCode != 0 || ! ppm.loadFileAsData (data))
    {
        failure = "could not take the screen with xwd and xwdtopnm (x11-apps, netpbm): " + shot.output;
        return {};
    }

    // "P6\n<width> <height>\n<maximum>\n" and then RGB bytes.
    const auto* bytes = static_cast<const char*> (data.getData());
    juce::StringArray header;
    size_t at = 0;
    while (header.size() < 4 && at < data.getSize())
    {
        while (at < data.getSize() && juce::CharacterFunctions::isWhitespace (bytes[at]))
            ++at;
        juce::String token;
        while (at < data.getSize() && ! juce::CharacterFunctions::isWhitespace (bytes[at]))
            token << bytes[at++];
        header.add (token);
    }
    ++at;
    const int width = header[1].getIntValue(), height = header[2].getIntValue();
    if (header[0] != "P6" || header[3] != "255" || data.getSize() < at + (size_t) (width * height * 3))
    {
        failure = "xwdtopnm wrote no 8-bit PPM: " + header.joinIntoString (" ");
        return {};
    }

    juce::Image image (juce::Image::RGB, width, height, false);
    const auto* pixels = reinterpret_cast<const juce::uint8*> (bytes + at);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, pixels += 3)
            image.setPixelAt (x, y, juce::Colour (pixels[0], pixels[1], pixels[2]));
    return image;
}

// Opens the editor in one build's probe, takes the screen, closes it; returns
// the editor's part of the screen.
juce::Image editorPicture (bool windows, const juce::File& scratch, juce::String& failure)
{
    const auto ready = scratch.getChildFile (windows ? "windows-ready.txt" : "linux-ready.txt");
    juce::ChildProcess process;
    juce::StringArray command;
    if (windows)
        command.addArray ({ wine64.getFullPathName(), SPINDREL_WINDOWS_PROBE, "editor", onWindows (juce::File (SPINDREL_WINDOWS_VST3)), onWindows (ready), "120" });
    else
        command.addArray ({ SPINDREL_LINUX_PROBE, "editor", SPINDREL_LINUX_VST3, ready.getFullPathName(), "120" });

    if (! process.start (command))
    {
        failure = "cannot start " + command.joinIntoString (" ");
        return {};
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 120000;
    while (! ready.existsAsFile() && process.isRunning() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (100);
    juce::Thread::sleep (300); // the file is written a moment before it is complete

    const auto area = juce::StringArray::fromTokens (ready.loadFileAsString().trim(), " ", "");
    juce::Image screen;
    if (area.size() == 4)
        screen = captureScreen (scratch, failure);

    ready.getSiblingFile (ready.getFileName() + ".close").create();
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);

    if (area.size() != 4)
    {
        failure = "the editor never said where it was: " + output;
        return {};
    }
    if (! screen.isValid())
        return {};
    if (process.getExitCode() != 0)
        failure = "the probe failed: " + output;

    const juce::Rectangle<int> editor (area[0].getIntValue(), area[1].getIntValue(), area[2].getIntValue(), area[3].getIntValue());
    return screen.getClippedImage (editor.getIntersection (screen.getBounds())).createCopy();
}

TEST_F (WindowsBuild, EditorOpensAndPaintsAsOnLinux)
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("SPINDREL_OWN_DISPLAY", {});
    if (display.isEmpty() || display != juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}))
        GTEST_SKIP() << "this test opens windows, and runs only on a display of its own: run it with ctest";
    ASSERT_TRUE (built (SPINDREL_WINDOWS_PROBE));
    ASSERT_TRUE (built (SPINDREL_WINDOWS_VST3));

    juce::String failure;
    const auto windows = editorPicture (true, folder, failure);
    ASSERT_TRUE (failure.isEmpty() && windows.isValid()) << "Windows: " << failure;
    const auto linuxPicture = editorPicture (false, folder, failure);
    ASSERT_TRUE (failure.isEmpty() && linuxPicture.isValid()) << "Linux: " << failure;

    // Kept beside the test program, for a person to look at.
    for (const auto& [image, name] : { std::pair { windows, "windows-editor.png" }, std::pair { linuxPicture, "linux-editor.png" } })
    {
        juce::File shot (juce::String (SPINDREL_SCREENSHOT_FOLDER) + "/" + name);
        shot.deleteFile();
        juce::FileOutputStream out (shot);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    ASSERT_EQ (windows.getBounds(), linuxPicture.getBounds()) << "the Windows editor opened at another size";

    // The panel pictures are the same bits on both systems; the text is laid
    // out by each system's own font code, so the pictures may differ at the
    // edges of letters (under Wine 8: 0.3 % of the pixels, a mean difference
    // of 0.06 in 255). A missing picture, control or label shows far above
    // these bounds.
    double totalDifference = 0.0;
    int same = 0;
    for (int y = 0; y < linuxPicture.getHeight(); ++y)
        for (int x = 0; x < linuxPicture.getWidth(); ++x)
        {
            const auto a = windows.getPixelAt (x, y), b = linuxPicture.getPixelAt (x, y);
            const int d = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
            totalDifference += d / 3.0;
            same += d == 0 ? 1 : 0;
        }
    const double pixels = (double) linuxPicture.getWidth() * linuxPicture.getHeight();
    const double meanDifference = totalDifference / pixels;
    const double sameShare = same / pixels;
    RecordProperty ("meanDifference", juce::String (meanDifference, 3).toStdString());
    std::cout << "editor pictures: mean difference " << meanDifference << " of 255, " << sameShare * 100.0 << " % of pixels identical" << std::endl;
    EXPECT_LT (meanDifference, 1.0) << "the Windows editor looks other than the Linux one (pictures in " << SPINDREL_SCREENSHOT_FOLDER << ")";
    EXPECT_GT (sameShare, 0.97) << "fewer pixels than expected match the Linux editor (pictures in " << SPINDREL_SCREENSHOT_FOLDER << ")";
}
} // namespace
