#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <new>

// The captured stretch of driven input, one row per channel, and where the
// next sample is written. Storage is reserved once, in prepare(), for the
// longest capture there can be, so that every later capture fits in it and
// the audio thread never allocates; reserving also writes every page of it,
// so the first playing block does not fault them in.
class CaptureBuffer
{
public:
    // No capture row ever grows past this many samples (about 64 MB per
    // channel), whatever sample rate a host asks for.
    static constexpr int maximumLength = 1 << 24;

    // Reserves room for `length` samples per channel (capped at maximumLength);
    // the capture itself starts empty, so a division too short for one sample
    // leaves it empty (pass-through) rather than running over the reserve.
    void reserve (int channels, int length)
    {
        capacity = 0;

        if (channels <= 0)
        {
            samples.setSize (0, 0);
            return;
        }

        if (length > 0)
            resize (channels, std::min (length, maximumLength));

        samples.setSize (channels, 0, false, false, true);
    }

    // A new capture of `length` samples starts at the buffer's start. What the
    // last one left there is never heard: every read lies at or behind the
    // sample just written, so the buffer is overwritten as it is read, and
    // clearing it (up to 12 MB at 192 kHz, in one block) would change no
    // sample. A length that is no usable length keeps the old one, emptied.
    void startNew (int channels, int length)
    {
        if (channels > 0 && length > 0 && length <= maximumLength)
            resize (channels, length);
        else
            samples.clear();

        writePosition = 0;
    }

    int length() const noexcept { return samples.getNumSamples(); }
    int numChannels() const noexcept { return samples.getNumChannels(); }
    int position() const noexcept { return writePosition; }
    int reserved() const noexcept { return capacity; }

    // The last index a read may reach.
    int lastIndex() const noexcept { return std::max (0, length() - 1); }

    // Writes n samples of channel ch at the write position plus k0.
    void write (int ch, const float* source, int k0, int n) noexcept
    {
        std::copy_n (source, n, samples.getWritePointer (ch, writePosition + k0));
    }

    void advance (int n) noexcept { writePosition += n; }

    const float* channel (int ch) const noexcept { return samples.getReadPointer (ch); }
    const juce::AudioBuffer<float>& audio() const noexcept { return samples; }

private:
    // Reuses the storage whenever it is large enough. Growing allocates a fresh
    // buffer first, so if that fails the old one is still intact and in use.
    void resize (int channels, int newLength)
    {
        if (channels == samples.getNumChannels() && newLength <= capacity)
        {
            samples.setSize (channels, newLength, false, false, true);
            return;
        }

        try
        {
            // Sized with setSize, as the capture is later resized within it:
            // the constructor allocates a few bytes less than setSize asks
            // for, and the first resize to the full length would reallocate.
            juce::AudioBuffer<float> grown;
            grown.setSize (channels, newLength);

            // Written sample by sample (clear() may skip a buffer it thinks is
            // clear), so every page is in memory before the audio thread needs it.
            for (int ch = 0; ch < channels; ++ch)
                juce::FloatVectorOperations::clear (grown.getWritePointer (ch), newLength);
            samples = std::move (grown);
            capacity = newLength;
        }
        catch (const std::bad_alloc&)
        {
        }
    }

    juce::AudioBuffer<float> samples;
    int capacity = 0;
    int writePosition = 0;
};
