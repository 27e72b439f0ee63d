#pragma once

#include "RenderInput.h"
#include "TempoMap.h"

#include "HostDriver.h"

#include <functional>
#include <vector>

// Streams audio through the processor the way a host plays back a project:
// the instance gets its settings first (a saved state, then single values),
// is then prepared for the audio's rate, channel count and block size, and
// processes block after block with a playing transport whose play head
// reports the tempo map and the musical position, while automation arrives
// between blocks. The audio is read, processed and handed on a stretch at a
// time, so memory stays the same whatever the length.
struct RenderJob
{
    struct Value
    {
        juce::String id;
        float normalised = 0.0f;
    };

    // Automation: a value that arrives before the first block starting at or after its time.
    struct Change
    {
        double seconds = 0.0;
        juce::String id;
        float normalised = 0.0f;
    };

    const juce::MemoryBlock* state = nullptr; // none: the plug-in's defaults
    std::vector<Value> values;
    std::vector<Change> automation; // any order; applied in time order, of two at one time the later one last
    TempoMap tempo;
    double startPosition = 0.0; // quarter notes from the project start, at the input's first sample
    int blockSize = 512;

    // Called before each block with the share of the audio done so far, and with 1 at the end.
    std::function<void (double)> onProgress;

    // Receives the processed audio, a stretch at a time; false (and why) stops the render.
    using Sink = std::function<bool (const juce::AudioBuffer<float>&, juce::String& error)>;

    // Settings and preparation; driver must hold a fresh instance. Returns
    // false (and says why) when the processor refuses the channel count.
    bool prepare (host::HostDriver&, int numChannels, double sampleRate, juce::String& error) const;

    // Plays the whole input through the prepared driver into the sink.
    bool run (host::HostDriver&, RenderInput&, const Sink&, juce::String& error) const;

    // Audio is read and written in stretches of about this many samples (a
    // whole number of blocks, at least one).
    static constexpr int stretchLength = 16384;
};
