#pragma once

#include "TempoMap.h"

#include "HostDriver.h"

#include <functional>
#include <vector>

// Runs a whole buffer through the processor the way a host plays back a
// project: the instance gets its settings first (a saved state, then single
// values), is then prepared for the audio's rate, channel count and block
// size, and processes block after block with a playing transport whose play
// head reports the tempo map.
struct RenderJob
{
    struct Value
    {
        juce::String id;
        float normalised = 0.0f;
    };

    const juce::MemoryBlock* state = nullptr; // none: the plug-in's defaults
    std::vector<Value> values;
    TempoMap tempo;
    int blockSize = 512;

    // Called after each block with the share of the audio done so far.
    std::function<void (double)> onProgress;

    // Processes the audio in place; driver must hold a fresh instance.
    // Returns false (and says why) when the processor refuses the channel count.
    bool run (host::HostDriver&, juce::AudioBuffer<float>& audio, double sampleRate, juce::String& error) const;
};
