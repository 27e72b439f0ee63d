#include "RenderJob.h"

namespace
{
juce::String channelCountText (int numChannels)
{
    return numChannels == 1 ? juce::String ("1 channel") : juce::String (numChannels) + " channels";
}
} // namespace

bool RenderJob::run (host::HostDriver& driver, juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error) const
{
    const int numChannels = audio.getNumChannels();

    if (! driver.setChannels (numChannels))
    {
        error = "Spindrel takes mono or stereo, not " + channelCountText (numChannels);
        return false;
    }

    if (state != nullptr)
        driver.restoreState (*state);

    for (const auto& value : values)
        driver.setParameter (value.id, value.normalised);

    // Only now: a prepared engine reads its divisions when the first cycle
    // starts, so settings given after this would miss that cycle.
    driver.prepare (sampleRate, blockSize);

    const double total = juce::jmax (1, audio.getNumSamples());
    auto& head = driver.playHead();

    host::renderInBlocks (driver, audio, blockSize, [&] (juce::int64 blockStart)
    {
        if (onProgress && blockStart > 0)
            onProgress ((double) blockStart / total);

        head.transport.hasPosition = true;
        head.transport.isPlaying = true;
        head.transport.bpm = tempo.bpmForBlockStartingAt (blockStart, sampleRate);
    });

    if (onProgress)
        onProgress (1.0);

    return true;
}
