// spindrel-render: plays an audio file, or the built-in demo loop, through
// Spindrel as a host would and writes the result.

#include "AudioFileWriting.h"
#include "DemoLoop.h"
#include "ParameterText.h"
#include "ProgressBar.h"
#include "RenderJob.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "spindrel-render: " << message << std::endl;
    return 1;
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

    // The processor ignores a block it cannot read, which would make a typo'd
    // path render with default settings; refuse it here instead.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("PARAMETERS"))
    {
        error = file.getFullPathName() + " is not a Spindrel settings file";
        return false;
    }

    return true;
}

bool resolveSettings (const RenderOptions& options, host::HostDriver& driver, RenderJob& job, juce::String& error)
{
    for (const auto& setting : options.settings)
    {
        auto* parameter = driver.findParameter (setting.id);

        if (parameter == nullptr)
        {
            juce::StringArray ids;
            for (auto* p : driver.processor()->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    ids.add (ranged->getParameterID());

            error = "--set: no parameter \"" + setting.id + "\" (the IDs are " + ids.joinIntoString (", ") + ")";
            return false;
        }

        ParameterText::Parsed parsed;
        if (! ParameterText::parse (*parameter, setting.valueText, parsed, error))
        {
            error = "--set " + error;
            return false;
        }

        if (parsed.note.isNotEmpty())
            warn (options, "--set " + setting.id + ": " + parsed.note);

        job.values.push_back ({ setting.id, parsed.normalised });
    }

    return true;
}

juce::String channelText (int numChannels)
{
    return numChannels == 1 ? "mono" : numChannels == 2 ? "stereo" : juce::String (numChannels) + " channels";
}

int run (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::String error;

    if (! RenderOptions::parse (arguments, juce::File::getCurrentWorkingDirectory(), options, error))
        return fail (error);

    if (options.showHelp)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    host::HostDriver driver;
    driver.instantiate();

    if (options.listParameters)
    {
        std::cout << ParameterText::listing (*driver.processor());
        return 0;
    }

    RenderJob job;
    job.tempo = options.tempo;
    job.blockSize = options.blockSize;

    juce::MemoryBlock state;
    if (options.stateToLoad != juce::File())
    {
        if (! loadState (options.stateToLoad, state, error))
            return fail (error);
        job.state = &state;
    }

    if (! resolveSettings (options, driver, job, error))
        return fail (error);

    // Refuse unwritable targets before spending time on the render.
    const auto output = options.outputFile();
    if (! AudioFileWriting::checkWritable (output, error))
        return fail (error);
    if (options.stateToSave != juce::File() && ! AudioFileWriting::checkWritable (options.stateToSave, error))
        return fail (error);

    juce::AudioBuffer<float> audio;
    double sampleRate = DemoLoop::sampleRate;
    juce::String inputText;

    if (options.rendersDemo())
    {
        audio = DemoLoop::synthesise();
        inputText = DemoLoop::describe();
    }
    else
    {
        if (! host::readAudioFile (options.input, audio, sampleRate, error))
            return fail (error);
        inputText = options.input.getFullPathName();
    }

    ProgressBar progress (! options.quiet);
    job.onProgress = [&progress] (double fraction) { progress.update (fraction); };

    const auto started = juce::Time::getMillisecondCounterHiRes();
    if (! job.run (driver, audio, sampleRate, error))
        return fail (inputText + ": " + error);
    const auto renderSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    progress.finish();

    // The small settings file first: if it cannot be written, the audio file is
    // not replaced either. Each file on its own is complete or untouched.
    if (options.stateToSave != juce::File() && ! AudioFileWriting::writeBytes (options.stateToSave, driver.saveState(), error))
        return fail (error);

    if (! AudioFileWriting::writeWav (output, audio, sampleRate, RenderOptions::bitsPerSample (options.format), error))
        return fail (error);

    if (! options.quiet)
    {
        const auto duration = audio.getNumSamples() / sampleRate;
        const auto speed = duration / juce::jmax (1.0e-6, renderSeconds);

        std::cout << inputText << " -> " << output.getFullPathName() << ": "
                  << juce::String (duration, 2) << " s " << channelText (audio.getNumChannels()) << " at "
                  << juce::String (sampleRate, 0) << " Hz, " << RenderOptions::describe (options.format) << ", "
                  << options.tempo.describe() << ", rendered at " << juce::String (speed, 1) << "x real time" << std::endl;
    }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter tree and its listeners expect JUCE's message machinery,
    // as they would find it in a host.
    const juce::ScopedJuceInitialiser_GUI juceLibrary;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return run (arguments);
}
