#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// How many sample frames a WAV or AIFF file really holds: from the start of its
// sample data to the end of the file, whatever its header says. JUCE's readers
// take the header's word and pad a file that was cut short with silence.
namespace HeldLength
{
// -1 when it cannot tell: another format, or a layout it does not recognise
// (the reader's own length then stands).
juce::int64 framesHeld (const juce::File&, const juce::AudioFormatReader&);
} // namespace HeldLength
