#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The audio a render reads, a stretch at a time, so that memory does not grow
// with its length.
class RenderInput
{
public:
    virtual ~RenderInput() = default;

    virtual int numChannels() const = 0;
    virtual double sampleRate() const = 0;
    virtual juce::int64 lengthInSamples() const = 0;
    virtual juce::String describe() const = 0; // for the summary line

    // Fills the first numSamples of every channel with the next samples.
    virtual bool read (juce::AudioBuffer<float>&, int numSamples, juce::String& error) = 0;
};

// An audio file, read through JUCE's readers. Only the audio the file really
// holds is read: a WAV or AIFF file cut short (a copy that failed, a recorder
// that crashed) keeps the length its header promised, which JUCE's reader would
// make up with silence.
class FileInput : public RenderInput
{
public:
    // Fails, saying why, for a missing or unreadable file and for one that holds
    // no audio. warning says so when the file holds less than its header claims.
    static std::unique_ptr<FileInput> open (const juce::File&, juce::String& error, juce::String& warning);

    int numChannels() const override { return (int) reader->numChannels; }
    double sampleRate() const override { return reader->sampleRate; }
    juce::int64 lengthInSamples() const override { return length; }
    juce::String describe() const override { return file.getFullPathName(); }
    bool read (juce::AudioBuffer<float>&, int numSamples, juce::String& error) override;

private:
    FileInput (const juce::File&, std::unique_ptr<juce::AudioFormatReader>, juce::int64 length);

    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length;
    juce::int64 position = 0;
};

// Audio already in memory: the built-in demo loop.
class BufferInput : public RenderInput
{
public:
    BufferInput (juce::AudioBuffer<float> audio, double sampleRate, juce::String description);

    int numChannels() const override { return audio.getNumChannels(); }
    double sampleRate() const override { return rate; }
    juce::int64 lengthInSamples() const override { return audio.getNumSamples(); }
    juce::String describe() const override { return description; }
    bool read (juce::AudioBuffer<float>&, int numSamples, juce::String& error) override;

private:
    juce::AudioBuffer<float> audio;
    double rate;
    juce::String description;
    int position = 0;
};
