#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Writing results so that a failed run never leaves a half-written file: each
// file is written beside its target under a temporary name and only renamed
// into place once complete.
namespace AudioFileWriting
{
// Says why the file could not be written, before any time is spent rendering.
bool checkWritable (const juce::File& target, juce::String& error);

// bitsPerSample 16 or 24 writes integer PCM, 32 writes IEEE float.
bool writeWav (const juce::File& target, const juce::AudioBuffer<float>&, double sampleRate, int bitsPerSample,
               juce::String& error);

bool writeBytes (const juce::File& target, const juce::MemoryBlock&, juce::String& error);
} // namespace AudioFileWriting
