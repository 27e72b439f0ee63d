// spindrel-render: plays an audio file, or the built-in demo loop, through
// Spindrel as a host would and writes the result.

#include "AudioFileWriting.h"
#include "BlockGrid.h"
#include "CommandLineArguments.h"
#include "DemoLoop.h"
#include "FactoryPresets.h"
#include "GesturePlot.h"
#include "MusicalPosition.h"
#include "OutputFile.h"
#include "ParameterText.h"
#include "Parameters.h"
#include "ProgressBar.h"
#include "RenderInput.h"
#include "RenderJob.h"
#include "RenderOptions.h"
#include "SettingsBlock.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

namespace
{
// As command-line tools do: 2 when the command line asks for something the
// tool does not take, 1 when a run it took could not be done.
enum ExitCode
{
    succeeded = 0,
    failed = 1,
    misused = 2,
};

int fail (const juce::String& message, ExitCode code = failed)
{
    std::cerr << "spindrel-render: " << message << std::endl;
    return code;
}

void warn (const RenderOptions& options, const juce::String& message)
{
    if (! options.quiet)
        std::cerr << "spindrel-render: " << message << std::endl;
}

bool loadState (const juce::File& file, juce::MemoryBlock& state, juce::String& error)
{
    if (! file.existsAsFile() || ! file.loadFileAsData (state))
    {
        error = "cannot read settings from " + file.getFullPathName();
        return false;
    }

    if (state.getSize() > (size_t) SettingsBlock::largestSize)
    {
        error = file.getFullPathName() + " is not a Spindrel settings file (larger than "
                + juce::String (SettingsBlock::largestSize / 1024) + " KB)";
        return false;
    }

    // The processor ignores a block it cannot read, which would make a typo'd
    // path render with default settings; refuse it here instead, with the
    // processor's own checks (JUCE's reader alone would recurse through any
    // depth of nesting the file holds, and run out of stack).
    if (SettingsBlock::read (state.getData(), (int) state.getSize()) == nullptr)
    {
        error = file.getFullPathName() + " is not a Spindrel settings file";
        return false;
    }

    return true;
}

// The factory presets, for --list: name and idea, then the settings.
juce::String presetListing()
{
    juce::String text ("Factory presets (--preset NAME):\n");
    for (const auto& preset : FactoryPresets::all())
    {
        text << "  " << juce::String (preset.name).paddedRight (' ', 22) << preset.description << "\n"
             << "  " << juce::String().paddedRight (' ', 22) << "speed " << preset.speed << ", refresh " << preset.refresh
             << ", depth " << preset.depth << ", shape " << preset.shape << ", offset " << preset.offset
             << ", slice " << preset.slice << ", input " << preset.input << ", mix " << preset.mix
             << ", output " << preset.output << (preset.on ? "" : ", off") << "\n";
    }
    return text;
}

// A typed value for a parameter, read through the parameter's own texts.
bool resolveValue (host::HostDriver& driver, const juce::String& option,
                   const RenderOptions::Setting& setting, float& normalised, juce::String& error)
{
    auto* parameter = driver.findParameter (setting.id);

    if (parameter == nullptr)
    {
        juce::StringArray ids;
        for (auto* p : driver.processor()->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->getParameterID());

        error = option + ": no parameter \"" + setting.id + "\" (the IDs are " + ids.joinIntoString (", ") + ")";
        return false;
    }

    if (! ParameterText::parse (*parameter, setting.valueText, normalised, error))
    {
        error = option + " " + error;
        return false;
    }

    return true;
}

bool resolveSettings (const RenderOptions& options, host::HostDriver& driver, RenderJob& job, juce::String& error)
{
    // A preset is every parameter set at once, ahead of --set.
    if (const auto* preset = FactoryPresets::find (options.preset))
    {
        for (const auto* id : Parameters::idsInHostOrder())
        {
            auto* parameter = driver.findParameter (*id);
            jassert (parameter != nullptr);
            job.values.push_back ({ *id, parameter->convertTo0to1 (FactoryPresets::plainValue (*preset, *id)) });
        }
    }

    for (const auto& setting : options.settings)
    {
        RenderJob::Value value { setting.id };
        if (! resolveValue (driver, "--set", setting, value.normalised, error))
            return false;
        job.values.push_back (value);
    }

    for (const auto& change : options.changes)
    {
        RenderJob::Change resolved { change.seconds, change.setting.id };
        if (! resolveValue (driver, "--at " + TempoMap::formatNumber (change.seconds), change.setting,
                            resolved.normalised, error))
            return false;
        job.automation.push_back (resolved);
    }

    return true;
}

juce::String channelText (int numChannels)
{
    return numChannels == 1 ? "mono" : numChannels == 2 ? "stereo" : juce::String (numChannels) + " channels";
}

// Tempo steps and automation that no block reaches are said so, not dropped in silence.
void warnAboutUnreachedTimes (const RenderOptions& options, const RenderJob& job, const RenderInput& input)
{
    const auto length = input.lengthInSamples();
    const auto rate = input.sampleRate();
    const auto after = " (the input lasts " + juce::String ((double) length / rate, 2) + " s, its last block starts at "
                       + juce::String ((double) BlockGrid::lastBlockStart (length, job.blockSize) / rate, 2) + " s)";

    for (const auto& step : job.tempo.getSteps())
        if (! BlockGrid::isHeard (step.seconds, rate, job.blockSize, length))
            warn (options, "--tempo: the step to " + TempoMap::formatNumber (step.bpm) + " BPM at "
                               + TempoMap::formatNumber (step.seconds) + " s is never heard" + after);

    for (const auto& change : options.changes)
        if (! BlockGrid::isHeard (change.seconds, rate, job.blockSize, length))
            warn (options, "--at " + TempoMap::formatNumber (change.seconds) + " " + change.setting.id + "="
                               + change.setting.valueText + " is never applied" + after);
}

float plainValue (host::HostDriver& driver, const juce::String& id)
{
    auto* parameter = driver.findParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

int drawPlot (const RenderOptions& options, host::HostDriver& driver, const RenderJob& job)
{
    juce::String error, warning;
    GesturePlot::Settings settings;

    if (! options.rendersDemo())
    {
        const auto input = FileInput::open (options.input, error, warning);
        if (input == nullptr)
            return fail (error);
        settings.sampleRate = input->sampleRate();
    }

    if (! job.prepare (driver, 2, settings.sampleRate, error))
        return fail (error);

    settings.bpm = options.tempo.getStartBpm();
    settings.speedIndex = (int) plainValue (driver, "speed");
    settings.refreshIndex = (int) plainValue (driver, "refresh");
    settings.depth = plainValue (driver, "depth");
    settings.shape = plainValue (driver, "shape");
    settings.offset = plainValue (driver, "offset");
    settings.slice = plainValue (driver, "slice");
    settings.isOn = plainValue (driver, "on") >= 0.5f;

    if (! OutputFile::writeWhole (options.plot.getFullPathName(), GesturePlot::drawAsPng (settings), error))
        return fail (error);

    if (! options.quiet)
        std::cout << "one cycle at " << options.tempo.describe() << " and " << juce::String (settings.sampleRate, 0)
                  << " Hz -> " << options.plot.getFullPathName() << std::endl;
    return succeeded;
}

int run (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::String error;

    if (! RenderOptions::parse (arguments, juce::File::getCurrentWorkingDirectory(), options, error))
        return fail (error, misused);

    // Text asked for and not delivered (a full disk, a closed pipe) is a failure.
    const auto printed = [] (const juce::String& text)
    {
        std::cout << text << std::flush;
        return std::cout.good() ? succeeded : fail ("cannot write to standard output");
    };

    if (options.showHelp)
        return printed (RenderOptions::usage());

    if (options.showVersion)
        return printed ("spindrel-render " SPINDREL_VERSION "\n");

    host::HostDriver driver;
    driver.instantiate();

    if (options.listParameters)
        return printed (ParameterText::listing (*driver.processor()) + "\n" + presetListing());

    RenderJob job;
    job.tempo = options.tempo;
    job.blockSize = options.blockSize;
    job.startPosition = options.startPosition;

    juce::MemoryBlock state;
    if (options.stateToLoad != juce::File())
    {
        if (! loadState (options.stateToLoad, state, error))
            return fail (error);
        job.state = &state;
    }

    if (! resolveSettings (options, driver, job, error))
        return fail (error, misused);

    if (options.drawsPlot())
        return drawPlot (options, driver, job);

    // Refuse unwritable targets before spending time on the render.
    OutputFile audioFile, stateFile;
    if (! audioFile.resolve (options.outputName(), error))
        return fail (error);
    if (audioFile.writesInPlace() && ! AudioFileWriting::checkWritesInPlace (options.outputFormat, error))
        return fail (error);
    if (options.stateToSave != juce::File() && ! stateFile.resolve (options.stateToSave.getFullPathName(), error))
        return fail (error);

    std::unique_ptr<RenderInput> input;
    if (options.rendersDemo())
    {
        input = std::make_unique<BufferInput> (DemoLoop::synthesise(), DemoLoop::sampleRate, DemoLoop::describe());
    }
    else
    {
        juce::String warning;
        input = FileInput::open (options.input, error, warning);
        if (input == nullptr)
            return fail (error);
        if (warning.isNotEmpty())
            warn (options, warning);
    }

    warnAboutUnreachedTimes (options, job, *input);

    if (! job.prepare (driver, input->numChannels(), input->sampleRate(), error))
        return fail (input->describe() + ": " + error);

    auto stream = audioFile.open (error);
    if (stream == nullptr)
        return fail (error);

    auto writer = AudioFileWriting::createWriter (options.outputFormat, options.sampleFormat, std::move (stream),
                                                  audioFile.writesInPlace(), input->sampleRate(), input->numChannels(),
                                                  input->lengthInSamples(), error);
    if (writer == nullptr)
        return fail (error);

    ProgressBar progress (! options.quiet);
    job.onProgress = [&progress] (double fraction) { progress.update (fraction); };

    const auto sink = [&] (const juce::AudioBuffer<float>& audio, juce::String& sinkError)
    {
        if (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return true;

        sinkError = audioFile.describeFailure();
        return false;
    };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool rendered = job.run (driver, *input, sink, error);
    const auto renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    progress.finish();

    writer.reset(); // finishes the header and hands the last bytes on

    if (! rendered)
        return fail (error);

    juce::String summary;
    if (! options.quiet)
    {
        const auto length = input->lengthInSamples();
        const auto rate = input->sampleRate();
        const auto duration = (double) length / rate;
        const auto speed = duration / juce::jmax (1.0e-6, renderSeconds);
        const auto isHeard = [&] (double seconds) { return BlockGrid::isHeard (seconds, rate, job.blockSize, length); };

        summary << input->describe() << " -> "
                << (audioFile.isStandardOutput() ? juce::String ("standard output") : options.outputName()) << ": "
                << juce::String (duration, 2) << " s " << channelText (input->numChannels()) << " at "
                << juce::String (rate, 0) << " Hz, " << AudioFileWriting::describe (options.sampleFormat) << " "
                << AudioFileWriting::describe (options.outputFormat) << ", " << options.tempo.describe (isHeard)
                << (job.startPosition != 0.0 ? ", from " + MusicalPosition::describe (job.startPosition) : juce::String())
                << ", rendered at " << juce::String (speed, 1) << "x real time";
    }

    // The input is closed before anything replaces a file: a render onto its
    // own input (x.wav -o x.wav) replaces a file that Windows would otherwise
    // keep from being replaced while it is open.
    input.reset();

    // The small settings file first: if it cannot be written, the audio file is
    // not replaced either. Each file on its own is complete or untouched.
    if (options.stateToSave != juce::File())
    {
        const auto bytes = driver.saveState();
        auto stateStream = stateFile.open (error);
        if (stateStream == nullptr)
            return fail (error);
        stateStream->write (bytes.getData(), bytes.getSize());
        stateStream.reset();
        if (! stateFile.commit (error))
            return fail (error);
    }

    if (! audioFile.commit (error))
        return fail (error);

    // With the audio on standard output, the words go to standard error.
    if (summary.isNotEmpty())
        (audioFile.isStandardOutput() ? std::cerr : std::cout) << summary << std::endl;

    return succeeded;
}
} // namespace

int main (int argc, char* argv[])
{
    // A reader that goes away (spindrel-render -o - | head) makes the next
    // write fail with a message rather than end the process unannounced.
#ifdef SIGPIPE // Windows has none: a write to a closed pipe fails there anyway
    std::signal (SIGPIPE, SIG_IGN);
#endif

    // The parameter tree and its listeners expect JUCE's message machinery,
    // as they would find it in a host.
    const juce::ScopedJuceInitialiser_GUI juceLibrary;

    return run (commandLineArguments (argc, argv));
}
