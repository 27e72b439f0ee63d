#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A WAV writer for outputs that cannot be sought back into: standard output, a
// pipe, a device. JUCE's writer puts a placeholder header first and fixes it
// once the length is known, which such an output never sees. Here the length is
// known before the first sample (the render is exactly as long as its input),
// so the header is right from the start: RIFF, or RF64 once the data passes
// 4 GB. Samples go through the same conversions JUCE's WAV writer uses, so the
// data bytes match those of a file written by it.
//
// Float files are written with it everywhere, files too: JUCE's writer gives
// them a bare 16-byte fmt chunk, which readers take for a broken header; here
// they get the extension size and fact chunk a format other than PCM carries.
class StreamWavWriter : public juce::AudioFormatWriter
{
public:
    // bitsPerSample 16 or 24 writes integer PCM, 32 writes IEEE float.
    // canGoBack: the output may be sought back into (a file), so a render that
    // ends short of numFrames gets a header that says what was written.
    StreamWavWriter (juce::OutputStream* destination, double sampleRate, int numChannels, int bitsPerSample,
                     juce::int64 numFrames, bool canGoBack = false);
    ~StreamWavWriter() override;

    bool write (const int** samples, int numSamples) override;
    bool flush() override;

    // The header for this many frames, alone; the tests read it back.
    static juce::MemoryBlock header (double sampleRate, int numChannels, int bitsPerSample, juce::int64 numFrames);

private:
    juce::int64 framesLeft;
    juce::int64 dataBytes;
    juce::int64 headerStart = 0;
    juce::MemoryBlock interleaved;
    bool announcedRf64, canGoBack;
    bool failed = false;
};
