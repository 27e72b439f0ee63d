#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The audio formats the render writes, chosen by the output's name, and the
// writers for them.
namespace AudioFileWriting
{
enum class Format { wav, aiff, flac };

enum class SampleFormat { int16, int24, float32 };

juce::String describe (Format);
juce::String describe (SampleFormat);
int bitsPerSample (SampleFormat);

// By extension, in any letter case: .wav, .aif or .aiff, .flac. A name without
// an extension ("-", a device, a pipe) is WAV. Any other extension is refused,
// naming the ones that work.
bool formatForName (const juce::String& fileName, Format& format, juce::String& error);

// WAV holds 16, 24 or 32-bit float; AIFF and FLAC 16 or 24 bits.
bool checkSampleFormat (Format, SampleFormat, juce::String& error);

// AIFF and FLAC writers go back to fix their headers once the length is
// known, which an output written in place (a pipe, standard output) cannot
// take; WAV can, since its header is made from the length given up front.
bool checkWritesInPlace (Format, juce::String& error);

// A writer that owns the stream from here on, also when it fails. numFrames is
// the exact length to come; the writer of a WAV written in place, or of 32-bit
// float WAV anywhere, makes its header from it.
std::unique_ptr<juce::AudioFormatWriter> createWriter (Format, SampleFormat, std::unique_ptr<juce::OutputStream>,
                                                       bool writesInPlace, double sampleRate, int numChannels,
                                                       juce::int64 numFrames, juce::String& error);
} // namespace AudioFileWriting
