#include "RenderOptions.h"

namespace
{
// Accepts both "--bpm 90" and "--bpm=90".
struct ArgumentReader
{
    const juce::StringArray& arguments;
    int index = 0;

    bool atEnd() const { return index >= arguments.size(); }

    bool takeValue (const juce::String& option, const juce::String& inlineValue, bool hasInlineValue,
                    juce::String& value, juce::String& error)
    {
        if (hasInlineValue)
        {
            value = inlineValue;
            return true;
        }

        if (atEnd())
        {
            error = option + " needs a value";
            return false;
        }

        value = arguments[index++];
        return true;
    }
};

bool parseWholeNumber (const juce::String& text, int& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return false;

    value = trimmed.getIntValue();
    return true;
}
} // namespace

juce::File RenderOptions::outputFile() const
{
    if (output != juce::File())
        return output;

    if (rendersDemo())
        return juce::File::getCurrentWorkingDirectory().getChildFile ("spindrel-demo.wav");

    return input.getSiblingFile (input.getFileNameWithoutExtension() + "-spindrel.wav");
}

juce::String RenderOptions::describe (SampleFormat f)
{
    switch (f)
    {
        case SampleFormat::int16: return "16-bit";
        case SampleFormat::int24: return "24-bit";
        case SampleFormat::float32: return "32-bit float";
    }
    return {};
}

bool RenderOptions::parse (const juce::StringArray& arguments, const juce::File& workingFolder,
                           RenderOptions& options, juce::String& error)
{
    ArgumentReader reader { arguments };
    bool optionsEnded = false;

    while (! reader.atEnd())
    {
        const auto argument = arguments[reader.index++];

        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            if (options.input != juce::File())
            {
                error = "more than one input file (" + options.input.getFileName() + ", " + argument + ")";
                return false;
            }

            options.input = workingFolder.getChildFile (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        const bool hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        const auto option = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        const auto inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
        juce::String value;

        const auto needValue = [&] { return reader.takeValue (option, inlineValue, hasInlineValue, value, error); };
        const auto noValue = [&]
        {
            if (hasInlineValue)
                error = option + " takes no value";
            return ! hasInlineValue;
        };

        if (option == "-o" || option == "--output")
        {
            if (! needValue())
                return false;
            options.output = workingFolder.getChildFile (value);
        }
        else if (option == "--bpm")
        {
            if (! needValue())
                return false;

            double bpm = 0.0;
            if (! TempoMap::parseNumber (value, bpm) || ! TempoMap::isUsableBpm (bpm))
            {
                error = "--bpm: \"" + value + "\" is not a tempo from 20 to 999";
                return false;
            }
            options.tempo.setStartBpm (bpm);
        }
        else if (option == "--tempo")
        {
            if (! needValue() || ! options.tempo.parseSteps (value, error))
                return false;
        }
        else if (option == "--block")
        {
            if (! needValue())
                return false;

            if (! parseWholeNumber (value, options.blockSize) || options.blockSize < 1 || options.blockSize > largestBlockSize)
            {
                error = "--block: \"" + value + "\" is not a block size from 1 to " + juce::String (largestBlockSize);
                return false;
            }
        }
        else if (option == "--set")
        {
            if (! needValue())
                return false;

            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                error = "--set: \"" + value + "\" is not ID=VALUE";
                return false;
            }
            options.settings.push_back ({ value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                          value.fromFirstOccurrenceOf ("=", false, false) });
        }
        else if (option == "--state")
        {
            if (! needValue())
                return false;
            options.stateToLoad = workingFolder.getChildFile (value);
        }
        else if (option == "--save-state")
        {
            if (! needValue())
                return false;
            options.stateToSave = workingFolder.getChildFile (value);
        }
        else if (option == "--bits")
        {
            if (! needValue())
                return false;

            if (value == "16")
                options.format = SampleFormat::int16;
            else if (value == "24")
                options.format = SampleFormat::int24;
            else if (value == "32f")
                options.format = SampleFormat::float32;
            else
            {
                error = "--bits: \"" + value + "\" is not 16, 24 or 32f";
                return false;
            }
        }
        else if (option == "--list")
        {
            if (! noValue())
                return false;
            options.listParameters = true;
        }
        else if (option == "--quiet" || option == "-q")
        {
            if (! noValue())
                return false;
            options.quiet = true;
        }
        else if (option == "--help" || option == "-h")
        {
            options.showHelp = true;
        }
        else
        {
            error = "unknown option " + option + " (try --help)";
            return false;
        }
    }

    return true;
}

juce::String RenderOptions::usage()
{
    return R"(Usage: spindrel-render [INPUT] [options]

Runs INPUT (WAV, AIFF, FLAC or Ogg Vorbis; mono or stereo; any sample rate)
through Spindrel and writes a WAV file. Without INPUT it renders the built-in
demo: an 8-bar loop at 120 BPM, 48 kHz stereo.

  -o, --output FILE     output WAV (default INPUT-spindrel.wav beside the input,
                        or spindrel-demo.wav for the demo)
  --bpm BPM             host tempo, 20 to 999 (default 120)
  --tempo SEC:BPM,...   tempo steps; each is heard from the first block that
                        starts at or after its time
  --block N             host block size in samples (default 512)
  --set ID=VALUE        set a parameter as its own text, e.g. speed="1/8 D",
                        output=-6dB, mix=50, on=0 (repeatable)
  --state FILE          load saved settings first (--set values apply after)
  --save-state FILE     write the final settings
  --bits 16|24|32f      output sample format (default 24; 32f is lossless)
  --list                print the parameters and note divisions, then stop
  -q, --quiet           no progress bar and no summary line
  -h, --help            this text
)";
}
