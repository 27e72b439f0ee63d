/*
 * Applies a job's settings to a driver and then plays its input through it. prepare sets channels,
 * state and values before preparing the driver. run reads the input a stretch at a time and
 * processes it block by block, applying automation and tempo before each block. It hands each
 * finished stretch to the sink.
 */
#include "RenderJob.h"

#include "BlockGrid.h"

#include <algorithm>

namespace
{
juce::String channelCountText (int numChannels)
{
    return numChannels == 1 ? juce::String ("1 channel") : juce::String (numChannels) + " channels";
}
} // namespace

bool RenderJob::prepare (host::HostDriver& driver, int numChannels, double sampleRate, juce::String& error) const
{
    if (! driver.setChannels (numChannels))
    {
        error = "Spindrel takes mono or stereo, not " + channelCountText (numChannels);
        return false;
    }

    // The saved state goes first so that single values override it.
    if (state != nullptr)
        driver.restoreState (*state);

    for (const auto& value : values)
        driver.setParameter (value.id, value.normalised);

    // Only now: a prepared engine reads its divisions when the first cycle
    // starts, so settings given after this would miss that cycle.
    driver.prepare (sampleRate, blockSize);
    return true;
}

bool RenderJob::run (host::HostDriver& driver, RenderInput& input, const Sink& sink, juce::String& error) const
{
    const int numChannels = input.numChannels();
    const double sampleRate = input.sampleRate();
    const auto total = input.lengthInSamples();
    // Stretches are whole blocks, with at least one block. A block size of 512 gives 16384, 5000
    // gives 15000, and 20000 gives 20000.
    const int stretch = blockSize * juce::jmax (1, stretchLength / blockSize);

    auto changes = automation;
    // A stable sort keeps the given order among changes at the same time, so the later one is
    // applied last and wins.
    std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.seconds < b.seconds; });
    auto nextChange = changes.begin();

    juce::AudioBuffer<float> audio (numChannels, stretch);
    auto& head = driver.playHead();
    head.ppqPosition = startPosition;

    for (juce::int64 stretchStart = 0; stretchStart < total; stretchStart += stretch)
    {
        const int length = (int) juce::jmin ((juce::int64) stretch, total - stretchStart);

        if (! input.read (audio, length, error))
            return false;

        for (int offset = 0; offset < length; offset += blockSize)
        {
            const auto blockStart = stretchStart + offset;

            if (onProgress)
                onProgress ((double) blockStart / (double) total);

            for (; nextChange != changes.end() && BlockGrid::reaches (blockStart, nextChange->seconds, sampleRate); ++nextChange)
                driver.setParameter (nextChange->id, nextChange->normalised);

            head.transport.hasPosition = true;
            head.transport.isPlaying = true;
            head.transport.bpm = tempo.bpmForBlockStartingAt (blockStart, sampleRate);

            // The block is a view into the stretch's own memory, so processing writes in place.
            // The last block of a short stretch is shorter.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), numChannels, offset,
                                            juce::jmin (blockSize, length - offset));
            driver.process (block);
        }

        const juce::AudioBuffer<float> done (audio.getArrayOfWritePointers(), numChannels, 0, length);
        if (! sink (done, error))
            return false;
    }

    if (onProgress)
        onProgress (1.0);

    return true;
}
