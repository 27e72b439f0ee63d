/*
 * Opens an audio file through JUCE's basic formats and caps its length at the frames the file
 * really holds. It then streams the audio forward from a position that each read advances.
 * BufferInput streams an in-memory buffer the same way.
 */
#include "RenderInput.h"

#include "HeldLength.h"

namespace
{
juce::String durationText (juce::int64 frames, double sampleRate)
{
    // 96000 frames at 48000 Hz read "2.00 s (96000 samples)".
    return juce::String ((double) frames / sampleRate, 2) + " s (" + juce::String (frames) + " samples)";
}
} // namespace

FileInput::FileInput (const juce::File& f, std::unique_ptr<juce::AudioFormatReader> r, juce::int64 heldLength)
    : file (f), reader (std::move (r)), length (heldLength)
{
}

std::unique_ptr<FileInput> FileInput::open (const juce::File& file, juce::String& error, juce::String& warning)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Only the basic formats registered above are tried. A null reader is reported as missing or
    // unreadable depending on whether the file exists.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = file.existsAsFile() ? "cannot read " + file.getFullPathName() + " as audio"
                                    : file.getFullPathName() + " does not exist";
        return {};
    }

    // The test is written as a negation so that a NaN rate is refused too.
    if (! (reader->sampleRate > 0.0))
    {
        error = file.getFullPathName() + " has no usable sample rate";
        return {};
    }

    const auto claimed = reader->lengthInSamples;
    const auto held = HeldLength::framesHeld (file, *reader);
    // A negative held count is ignored and the header's length is used; otherwise the shorter of
    // the two wins.
    const auto length = held >= 0 ? juce::jmin (claimed, held) : claimed;

    if (length <= 0)
    {
        error = file.getFullPathName() + " holds no audio"
                + (claimed > 0 ? ", though its header claims " + durationText (claimed, reader->sampleRate) : juce::String());
        return {};
    }

    // A short file still opens, and only the warning reports the missing part.
    if (length < claimed)
        warning = file.getFullPathName() + " is shorter than its header claims: it holds "
                  + durationText (length, reader->sampleRate) + " of the " + durationText (claimed, reader->sampleRate)
                  + " announced; rendering what it holds";

    return std::unique_ptr<FileInput> (new FileInput (file, std::move (reader), length));
}

bool FileInput::read (juce::AudioBuffer<float>& buffer, int numSamples, juce::String& error)
{
    // Callers must not read past length, and this assertion checks it only in debug builds.
    jassert (numSamples <= buffer.getNumSamples() && position + numSamples <= length);

    if (! reader->read (&buffer, 0, numSamples, position, true, true))
    {
        error = "cannot read " + file.getFullPathName() + " at " + juce::String ((double) position / reader->sampleRate, 2) + " s";
        return false;
    }

    position += numSamples;
    return true;
}

BufferInput::BufferInput (juce::AudioBuffer<float> a, double sampleRate, juce::String text)
    : audio (std::move (a)), rate (sampleRate), description (std::move (text))
{
}

bool BufferInput::read (juce::AudioBuffer<float>& buffer, int numSamples, juce::String&)
{
    jassert (position + numSamples <= audio.getNumSamples());

    // Only the stored audio's channels are copied, so the buffer must have at least that many.
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, audio, ch, position, numSamples);

    position += numSamples;
    return true;
}
