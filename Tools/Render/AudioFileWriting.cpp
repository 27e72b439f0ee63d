/*
 * Maps an output name to WAV, AIFF or FLAC, checks that the format can hold the sample format and
 * be written in place, and builds the writer. createWriter runs both checks first. It then sends
 * any in-place output and any 32-bit float WAV to StreamWavWriter, and everything else to JUCE's
 * own writer for the format. Every failure leaves a message in error and an empty result.
 */
#include "AudioFileWriting.h"

#include "StreamWavWriter.h"

namespace AudioFileWriting
{
juce::String describe (Format f)
{
    switch (f)
    {
        case Format::wav: return "WAV";
        case Format::aiff: return "AIFF";
        case Format::flac: return "FLAC";
    }
    return {};
}

juce::String describe (SampleFormat f)
{
    switch (f)
    {
        case SampleFormat::int16: return "16-bit";
        case SampleFormat::int24: return "24-bit";
        case SampleFormat::float32: return "32-bit float";
    }
    return {};
}

// int16 gives 16, int24 gives 24, and float32 falls through to 32.
int bitsPerSample (SampleFormat f) { return f == SampleFormat::int16 ? 16 : f == SampleFormat::int24 ? 24 : 32; }

bool formatForName (const juce::String& fileName, Format& format, juce::String& error)
{
    // Only the last part of the name: a dot in a folder name is not an extension.
    const auto name = fileName.fromLastOccurrenceOf ("/", false, false);
    // A name with a dot but nothing after it, as in "take.", gives an empty extension and so
    // counts as WAV; "Mix.AIFF" gives "aiff".
    const auto extension = name.containsChar ('.') ? name.fromLastOccurrenceOf (".", false, false).toLowerCase()
                                                   : juce::String();

    if (extension.isEmpty() || extension == "wav")
        format = Format::wav;
    else if (extension == "aif" || extension == "aiff")
        format = Format::aiff;
    else if (extension == "flac")
        format = Format::flac;
    else
    {
        // The message quotes the extension as typed, before lowering: "a.MP3" reports "cannot
        // write .MP3 files".
        error = "cannot write ." + name.fromLastOccurrenceOf (".", false, false)
                + " files: the output's name must end in .wav, .aif, .aiff or .flac";
        return false;
    }

    return true;
}

bool checkSampleFormat (Format format, SampleFormat sampleFormat, juce::String& error)
{
    // Only float32 outside WAV is refused; WAV takes every sample format.
    if (format == Format::wav || sampleFormat != SampleFormat::float32)
        return true;

    error = "--bits 32f: " + describe (format) + " files hold 16 or 24 bits (32-bit float needs .wav)";
    return false;
}

bool checkWritesInPlace (Format format, juce::String& error)
{
    if (format == Format::wav)
        return true;

    error = describe (format) + " cannot be written to a pipe, a device or standard output"
            " (its header is fixed once the length is known); write WAV there";
    return false;
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (Format format, SampleFormat sampleFormat,
                                                       std::unique_ptr<juce::OutputStream> stream, bool writesInPlace,
                                                       double sampleRate, int numChannels, juce::int64 numFrames,
                                                       juce::String& error)
{
    const int bits = bitsPerSample (sampleFormat);

    // The sample format is checked before the in-place rule, so a 32-bit float AIFF sent to a pipe
    // reports the bit depth.
    if (! checkSampleFormat (format, sampleFormat, error) || (writesInPlace && ! checkWritesInPlace (format, error)))
        return {};

    // JUCE's WAV writer would give float samples a bare PCM-sized fmt chunk; ours
    // writes the header such a file needs. Integer files stay JUCE's.
    if (writesInPlace || (format == Format::wav && sampleFormat == SampleFormat::float32))
        return std::make_unique<StreamWavWriter> (stream.release(), sampleRate, numChannels, bits, numFrames, ! writesInPlace);

    std::unique_ptr<juce::AudioFormat> audioFormat;
    switch (format)
    {
        case Format::wav: audioFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case Format::aiff: audioFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        case Format::flac:
#if JUCE_USE_FLAC
            audioFormat = std::make_unique<juce::FlacAudioFormat>();
#endif
            break;
    }

    // Also reached for FLAC when the build leaves JUCE_USE_FLAC off, since the switch then sets
    // nothing.
    if (audioFormat == nullptr)
    {
        error = "this build cannot write " + describe (format) + "; write WAV or AIFF";
        return {};
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));

    // The stream is released only after this check, so when JUCE returns no writer the unique_ptr
    // still holds the stream and deletes it on return, as the header promises.
    if (writer == nullptr)
    {
        error = "cannot write " + describe (sampleFormat) + " " + describe (format) + " at "
                + juce::String (sampleRate) + " Hz";
        return {};
    }

    stream.release(); // the writer owns it now
    return writer;
}
} // namespace AudioFileWriting
