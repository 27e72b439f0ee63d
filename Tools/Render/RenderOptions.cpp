/*
 * Reads the render tool's command line into a RenderOptions. Arguments are consumed left to right
 * through ArgumentReader, so a value may sit inline after = or in the next argument, and each
 * option checks its own value at once. The names of options that only matter when rendering audio
 * are collected, and checkCombinations then rejects conflicting pairs and checks the output name
 * and sample format. outputName derives the default output path, and usage builds the help text
 * for the formats this build supports.
 */
#include "RenderOptions.h"

#include "FactoryPresets.h"

#include "MusicalPosition.h"
#include "OutputFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Accepts both "--bpm 90" and "--bpm=90".
struct ArgumentReader
{
    // The reader holds a reference, so the argument list must outlive it.
    const juce::StringArray& arguments;
    // Index of the next unread argument, advanced both by the reader and by the parse loop.
    int index = 0;

    bool atEnd() const { return index >= arguments.size(); }

    bool takeValue (const juce::String& option, const juce::String& inlineValue, bool hasInlineValue,
                    juce::String& value, juce::String& error)
    {
        // An inline value is used even when it is empty, so "--bpm=" passes an empty value on.
        if (hasInlineValue)
        {
            value = inlineValue;
            return true;
        }

        // Otherwise the next argument is taken whatever it looks like: in "--output --quiet" the
        // file is named "--quiet".
        return takeNext (option + " needs a value", value, error);
    }

    bool takeNext (const juce::String& missing, juce::String& value, juce::String& error)
    {
        if (atEnd())
        {
            error = missing;
            return false;
        }

        value = arguments[index++];
        return true;
    }
};

bool parseWholeNumber (const juce::String& text, int& value)
{
    const auto trimmed = text.trim();
    // Only digits are accepted, with no sign and at most nine of them, so the value always fits an
    // int. "512" passes; "+512" and "-1" do not.
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return false;

    value = trimmed.getIntValue();
    return true;
}

// "ID=VALUE", the ID trimmed, the value as typed.
bool parseSetting (const juce::String& option, const juce::String& text, RenderOptions::Setting& setting, juce::String& error)
{
    // An ID must come before the first '=', and everything after that '=' is the value. "a=b=c"
    // gives ID a and value "b=c", and "a=" gives an empty value.
    if (! text.containsChar ('=') || text.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
    {
        error = option + ": \"" + text + "\" is not ID=VALUE";
        return false;
    }

    setting = { text.upToFirstOccurrenceOf ("=", false, false).trim(), text.fromFirstOccurrenceOf ("=", false, false) };
    return true;
}

// The checks that need the whole command line.
bool checkCombinations (RenderOptions& options, const juce::StringArray& renderOnlyOptions, juce::String& error)
{
    // As the message says, a tempo map that starts with a step means --tempo sets the tempo from 0
    // s, so the --bpm value would never be heard.
    if (options.bpmGiven && options.tempo.startsWithStep())
    {
        error = "--bpm " + TempoMap::formatNumber (options.tempo.getStartBpm())
                + " is never heard: --tempo sets the tempo from 0 s; leave out one of them";
        return false;
    }

    // Both set every parameter, so one would silently undo the other.
    if (options.preset.isNotEmpty() && options.stateToLoad != juce::File())
    {
        error = "--preset and --state each set every parameter; give one of them (--set values apply on top of either)";
        return false;
    }

    // A plot returns before the output checks, because it writes no audio.
    if (options.drawsPlot())
    {
        if (renderOnlyOptions.size() > 0)
        {
            error = "--plot draws one cycle and renders no audio, so it takes no " + renderOnlyOptions.joinIntoString (", ");
            return false;
        }

        if (! options.plot.hasFileExtension ("png"))
        {
            error = "--plot: " + options.plot.getFileName() + " does not end in .png";
            return false;
        }

        return true;
    }

    // formatForName checks that the output name gives a format, and checkSampleFormat checks that
    // this format takes the chosen sample format. Both report through error.
    return AudioFileWriting::formatForName (options.outputName(), options.outputFormat, error)
        && AudioFileWriting::checkSampleFormat (options.outputFormat, options.sampleFormat, error);
}
} // namespace

juce::String RenderOptions::outputName() const
{
    // Standard output is checked first, then an explicit file. Otherwise the demo is written in
    // the current folder, and a file input gets a sibling: "loop.wav" gives "loop-spindrel.wav".
    if (outputToStandardOutput)
        return OutputFile::standardOutputName;

    if (output != juce::File())
        return output.getFullPathName();

    if (rendersDemo())
        return juce::File::getCurrentWorkingDirectory().getChildFile ("spindrel-demo.wav").getFullPathName();

    return input.getSiblingFile (input.getFileNameWithoutExtension() + "-spindrel.wav").getFullPathName();
}

bool RenderOptions::parse (const juce::StringArray& arguments, const juce::File& workingFolder,
                           RenderOptions& options, juce::String& error)
{
    ArgumentReader reader { arguments };
    bool optionsEnded = false;
    juce::StringArray renderOnlyOptions;

    while (! reader.atEnd())
    {
        const auto argument = arguments[reader.index++];

        // A plain argument, a lone "-", or anything after "--" is taken as the input path,
        // resolved against workingFolder.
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

        // Only long options take an inline value, and the text before the first '=' names the
        // option. "--bpm=90" is --bpm with 90, while "-o=x" stays whole and ends up as an unknown
        // option.
        const bool hasInlineValue = argument.startsWith ("--") && argument.containsChar ('=');
        const auto option = hasInlineValue ? argument.upToFirstOccurrenceOf ("=", false, false) : argument;
        const auto inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);
        juce::String value;

        // Both lambdas write value and error through references. Each branch returns false as soon
        // as one of them fails, leaving the reason in error.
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
            // "-" selects standard output and clears any file given earlier; a later -o replaces
            // an earlier one.
            options.outputToStandardOutput = value == OutputFile::standardOutputName;
            options.output = options.outputToStandardOutput ? juce::File() : workingFolder.getChildFile (value);
            // Recorded so that checkCombinations can name the options --plot cannot take. --bpm,
            // --set, --preset and --state are not recorded, so they still shape a plot.
            renderOnlyOptions.addIfNotAlreadyThere (option);
        }
        else if (option == "--bpm")
        {
            if (! needValue())
                return false;

            double bpm = 0.0;
            if (! TempoMap::parseNumber (value, bpm))
            {
                error = "--bpm: \"" + value + "\" is not a number";
                return false;
            }

            if (! TempoMap::isUsableBpm (bpm))
            {
                error = "--bpm: " + TempoMap::formatNumber (bpm) + " is outside " + TempoMap::formatNumber (TempoMap::lowestBpm)
                        + " to " + TempoMap::formatNumber (TempoMap::highestBpm) + " BPM";
                return false;
            }
            // The start tempo goes into the same TempoMap that --tempo fills, and bpmGiven lets
            // checkCombinations detect the clash.
            options.tempo.setStartBpm (bpm);
            options.bpmGiven = true;
        }
        else if (option == "--tempo")
        {
            if (! needValue() || ! options.tempo.parseSteps (value, error))
                return false;
            renderOnlyOptions.addIfNotAlreadyThere (option);
        }
        else if (option == "--start")
        {
            if (! needValue() || ! MusicalPosition::parse (value, options.startPosition, error))
                return false;
            renderOnlyOptions.addIfNotAlreadyThere (option);
        }
        else if (option == "--block")
        {
            if (! needValue())
                return false;

            // Zero, values over largestBlockSize and text with anything but digits all get the
            // same message.
            if (! parseWholeNumber (value, options.blockSize) || options.blockSize < 1 || options.blockSize > largestBlockSize)
            {
                error = "--block: \"" + value + "\" is not a block size from 1 to " + juce::String (largestBlockSize);
                return false;
            }
            renderOnlyOptions.addIfNotAlreadyThere (option);
        }
        else if (option == "--set")
        {
            Setting setting;
            if (! needValue() || ! parseSetting (option, value, setting, error))
                return false;
            options.settings.push_back (setting);
        }
        else if (option == "--at")
        {
            TimedSetting change;
            juce::String settingText;

            // --at takes two arguments: the time, inline or next, and then the setting, always
            // from the next argument. So "--at=4 mix=0" works as well as "--at 4 mix=0".
            if (! needValue() || ! reader.takeNext ("--at " + value + " needs ID=VALUE after the time", settingText, error))
                return false;

            // Negative times are refused; a time of zero applies from the first block.
            if (! TempoMap::parseNumber (value, change.seconds) || change.seconds < 0.0)
            {
                error = "--at: \"" + value + "\" is not a time in seconds from 0";
                return false;
            }

            // The option name shown in errors carries the time, as in "--at 4: ...".
            if (! parseSetting ("--at " + value, settingText, change.setting, error))
                return false;

            options.changes.push_back (change);
            renderOnlyOptions.addIfNotAlreadyThere (option);
        }
        else if (option == "--preset")
        {
            if (! needValue())
                return false;

            // The name is checked now, and the error lists every factory preset in quotes.
            if (FactoryPresets::find (value) == nullptr)
            {
                juce::StringArray names;
                for (const auto& preset : FactoryPresets::all())
                    names.add (juce::String ("\"") + preset.name + "\"");
                error = "--preset: no preset \"" + value + "\" (the presets are " + names.joinIntoString (", ") + ")";
                return false;
            }
            options.preset = value;
        }
        else if (option == "--state")
        {
            if (! needValue())
                return false;
            // Only the path is resolved here; nothing is read at this point.
            options.stateToLoad = workingFolder.getChildFile (value);
        }
        else if (option == "--save-state")
        {
            if (! needValue())
                return false;
            options.stateToSave = workingFolder.getChildFile (value);
            renderOnlyOptions.addIfNotAlreadyThere (option);
        }
        else if (option == "--bits")
        {
            if (! needValue())
                return false;

            // Only these three exact spellings are accepted.
            if (value == "16")
                options.sampleFormat = SampleFormat::int16;
            else if (value == "24")
                options.sampleFormat = SampleFormat::int24;
            else if (value == "32f")
                options.sampleFormat = SampleFormat::float32;
            else
            {
                error = "--bits: \"" + value + "\" is not 16, 24 or 32f";
                return false;
            }
            renderOnlyOptions.addIfNotAlreadyThere (option);
        }
        else if (option == "--plot")
        {
            if (! needValue())
                return false;
            options.plot = workingFolder.getChildFile (value);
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
            // Unlike --list and --version, help does not check for an inline value.
            options.showHelp = true;
        }
        else if (option == "--version")
        {
            if (! noValue())
                return false;
            options.showVersion = true;
        }
        else
        {
            error = "unknown option " + option + " (try --help)";
            return false;
        }
    }

    // Help, version and listing skip the combination checks, so they still work on a command line
    // that would otherwise conflict. Any error in a single option has already returned false by
    // this point.
    return options.showHelp || options.showVersion || options.listParameters
           || checkCombinations (options, renderOnlyOptions, error);
}

juce::String RenderOptions::usage()
{
    // The formats this build reads and writes (the Windows build has no FLAC
    // or Ogg Vorbis).
    juce::StringArray inputs { "WAV", "AIFF" };
    // The lists grow only when the build enables FLAC or Ogg Vorbis. Output formats gain .flac
    // with FLAC but nothing for Ogg Vorbis.
    juce::String outputs = ".wav or .aif/.aiff";
   #if JUCE_USE_FLAC
    inputs.add ("FLAC");
    outputs = ".wav, .aif/.aiff or .flac";
   #endif
   #if JUCE_USE_OGGVORBIS
    inputs.add ("Ogg Vorbis");
   #endif
    // Joins all but the last entry with commas and puts "or" before the last: "WAV, AIFF or FLAC".
    const auto inputText = inputs.size() > 1
                               ? inputs.joinIntoString (", ", 0, inputs.size() - 1) + " or " + inputs[inputs.size() - 1]
                               : inputs[0];

    // The help text is built from raw strings placed around the input and output format lists
    // chosen above.
    return R"(Usage: spindrel-render [INPUT] [options]

Runs INPUT ()" + inputText + R"(; mono or stereo; any sample rate)
through Spindrel and writes the result. Without INPUT it renders the built-in
demo: an 8-bar loop at 120 BPM, 48 kHz stereo.

  -o, --output FILE     output file: )" + outputs + R"(, by its name;
                        - is standard output (WAV). Default INPUT-spindrel.wav
                        beside the input, or spindrel-demo.wav for the demo
  --bits 16|24|32f      sample format (default 24; 32f is lossless, WAV only)
  --bpm BPM             host tempo, 20 to 999 (default 120); with --tempo, the
                        tempo before its first step
  --tempo SEC:BPM,...   tempo steps; each is heard from the first block that
                        starts at or after its time
  --start POSITION      the project position of the input's first sample:
                        quarter notes (9; negative for a count-in) or BAR:BEAT
                        from 1:1 (3:2); default 1:1
  --block N             host block size in samples (default 512)
  --set ID=VALUE        set a parameter, as the editor shows it or --list
                        prints it: speed="1/8 D" or speed=11, output=-6dB,
                        depth="50.00 %" or depth=50, on=Off or on=0; a value
                        outside the range is an error (repeatable)
  --at SEC ID=VALUE     automation: change a parameter from the first block
                        that starts at or after SEC, e.g. --at 4 mix=0
                        (repeatable)
  --preset NAME         start from a factory preset (--list names them; any
                        letter case); --set values apply on top of it
  --state FILE          load saved settings first (--set values apply after);
                        not with --preset, since both set every parameter
  --save-state FILE     write the settings as they stand after the render
  --plot FILE.png       draw one cycle of the gesture for these settings and
                        tempo, and render nothing
  --list                print the parameters, note divisions and factory
                        presets, then stop
  -q, --quiet           no progress bar, summary line or warnings
  -h, --help            this text
  --version             print the version, then stop

Exit status: 0 when done, 1 when the run failed (an input that cannot be read,
an output that cannot be written), 2 for a mistake on the command line.
)";
}
