/*
 * Runs the built spindrel-render binary for the tests in two ways. runTool goes through the shell
 * with every argument quoted and captures output in files outside the scratch folder. ToolCommand
 * builds argv before a fork, so the forked child only changes folder and execs. SetUp makes a
 * fresh scratch folder and capture folder for each test, and TearDown deletes both. The remaining
 * helpers make a repeatable signal, write and read audio through JUCE, render the same audio
 * in-process through the host driver, and find the first sample where two buffers differ.
 */
#include "RenderToolFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
juce::String shellQuoted (const juce::String& text)
{
    // Each embedded quote becomes '\'' (close, escaped quote, reopen), so it's turns into
    // 'it'\''s' and the shell passes any text as one word without expanding it.
    return "'" + text.replace ("'", "'\\''") + "'";
}

juce::File makeScratchFolder (const juce::String& prefix)
{
    // Picks a name not yet taken in the temp directory, so each fixture gets a folder of its own.
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "", false);
    dir.createDirectory();
    return dir;
}
} // namespace

juce::String renderToolPath() { return SPINDREL_RENDER_PATH; }

ToolCommand::ToolCommand (const juce::File& workingFolder, const juce::StringArray& toolArguments)
    : folder (workingFolder.getFullPathName().toStdString())
{
    arguments.push_back (SPINDREL_RENDER_PATH);
    for (const auto& a : toolArguments)
        arguments.push_back (a.toStdString());
    // argv points into the strings' buffers, so it is filled only after the last push_back into
    // arguments, which could move them; the trailing null ends the list as execv requires.
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
}

void ToolCommand::execInChild() const
{
    // When chdir or execv fails, the child leaves with 127 through _exit, which skips the atexit
    // handlers it copied from the test process.
    if (::chdir (folder.c_str()) == 0)
        ::execv (argv[0], argv.data());
    ::_exit (127);
}

void RenderToolFixture::SetUp()
{
    folder = makeScratchFolder ("spindrel-render-test");
    captureFolder = makeScratchFolder ("spindrel-render-capture");
    // A fatal failure here keeps the test body from running.
    ASSERT_TRUE (folder.isDirectory() && captureFolder.isDirectory());
}

void RenderToolFixture::TearDown()
{
    folder.deleteRecursively();
    captureFolder.deleteRecursively();
}

ToolRun RenderToolFixture::runTool (const juce::StringArray& arguments, const juce::File& pipedInto) const
{
    const auto out = standardOutputFile();
    const auto err = captureFolder.getChildFile ("stderr.txt");
    // With pipedInto the capture file is not written, so the old one is removed to keep
    // standardOutput from showing the previous run's text.
    out.deleteFile();

    juce::String command = "cd " + shellQuoted (folder.getFullPathName()) + " && " + shellQuoted (SPINDREL_RENDER_PATH);
    for (const auto& argument : arguments)
        command << " " << shellQuoted (argument);
    // Standard input comes from /dev/null, so the tool never waits on the test's terminal.
    command << " 2>" << shellQuoted (err.getFullPathName()) << " </dev/null";

    if (pipedInto != juce::File())
        command << " | cat >" << shellQuoted (pipedInto.getFullPathName());
    else
        command << " >" << shellQuoted (out.getFullPathName());

    const int status = std::system (command.toRawUTF8());

    ToolRun run;
    // std::system returns a wait status; a shell killed by a signal gives -1.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.standardOutput = out.loadFileAsString();
    run.standardError = err.loadFileAsString();
    return run;
}

juce::StringArray RenderToolFixture::filesInFolder() const
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        names.add (entry.getFile().getRelativePathFrom (folder));
    // Recursive, files only, paths relative to the folder, sorted with case counting.
    names.sort (false);
    return names;
}

juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    // The seed depends only on the channel count, so equal calls give equal noise.
    juce::Random random (1234 + numChannels);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        double phase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            // The phase is accumulated so the sweep stays continuous: 110 Hz rising 300 Hz per
            // second, 30 Hz higher per channel, e.g. 1010 Hz on channel 0 at 3 s.
            phase += juce::MathConstants<double>::twoPi * (110.0 + 900.0 * (t / 3.0) + 30.0 * ch) / sampleRate;
            // The envelope restarts at 1 every 0.25 s and decays as e^(-20t), e.g. about 0.135 at
            // 0.1 s into a burst; the peak is at most 0.35 + 0.08 = 0.43.
            const double burst = std::exp (-std::fmod (t, 0.25) * 20.0);
            const double value = 0.35 * std::sin (phase) * (0.4 + 0.6 * burst) + 0.08 * (random.nextFloat() * 2.0f - 1.0f);
            signal.setSample (ch, i, (float) value);
        }
    }

    return signal;
}

void writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    target.deleteFile();
    auto stream = target.createOutputStream();
    ASSERT_NE (stream, nullptr) << "cannot create " << target.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only once it exists; when creation fails, the unique_ptr still
    // frees the stream.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

void writeAudioFile (juce::AudioFormat& format, const juce::File& target, const juce::AudioBuffer<float>& audio,
                     double sampleRate, int bits)
{
    target.deleteFile();
    auto stream = target.createOutputStream();
    ASSERT_NE (stream, nullptr) << "cannot create " << target.getFullPathName();

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << format.getFormatName() << " " << bits;
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

static bool readAll (std::unique_ptr<juce::AudioFormatReader> reader, ReadAudio& result)
{
    if (reader == nullptr)
        return false;

    result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.usesFloatingPointData = reader->usesFloatingPointData;
    return true;
}

bool readAudio (const juce::File& source, ReadAudio& result, juce::String& formatName)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));

    if (reader != nullptr)
        formatName = reader->getFormatName();

    return readAll (std::move (reader), result);
}

bool readWav (const juce::File& source, ReadAudio& result)
{
    juce::WavAudioFormat wav;
    // Passing true frees the stream if opening fails.
    return readAll (std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (source.createInputStream().release(), true)), result);
}

juce::AudioBuffer<float> InProcessRender::render (juce::AudioBuffer<float> audio, double sampleRate) const
{
    host::HostDriver driver;
    driver.instantiate();
    EXPECT_TRUE (driver.setChannels (audio.getNumChannels()));

    if (state != nullptr)
        driver.restoreState (*state);

    for (const auto& [id, plain] : plainValues)
    {
        auto* parameter = driver.findParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        if (parameter != nullptr)
            driver.setParameter (id, parameter->convertTo0to1 (plain));
    }

    driver.prepare (sampleRate, blockSize);
    size_t nextChange = 0;

    host::renderInBlocks (driver, audio, blockSize, [&] (juce::int64 start)
    {
        // The loop stops at the first change not yet due, so automation must be in time order.
        // Example: a change at 0.5 s at 48 kHz is due at sample 24000; with 512-sample blocks it
        // skips the block at 23552 and applies before the block at 24064.
        for (; nextChange < automation.size() && (double) start >= automation[nextChange].seconds * sampleRate; ++nextChange)
        {
            const auto& change = automation[nextChange];
            auto* parameter = driver.findParameter (change.id);
            EXPECT_NE (parameter, nullptr) << change.id;
            if (parameter != nullptr)
                driver.setParameter (change.id, parameter->convertTo0to1 (change.plain));
        }

        // Each block's play head gets the tempo bpmForBlock returns for that block's first sample.
        driver.playHead().transport = { true, bpmForBlock (start), true };
    });

    return audio;
}

juce::int64 firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int channels = juce::jmin (a.getNumChannels(), b.getNumChannels());
    const int length = juce::jmin (a.getNumSamples(), b.getNumSamples());

    // The loop runs sample by sample across channels, so the index returned is the earliest
    // differing sample on any channel.
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < channels; ++ch)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return i;

    // Equal overlaps with different shapes return the overlap's length: 100 equal samples against
    // 120 give 100.
    return a.getNumSamples() == b.getNumSamples() && a.getNumChannels() == b.getNumChannels() ? -1 : length;
}
