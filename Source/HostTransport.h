#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the host's play head says about one block, made usable: the tempo the
// engine plays at, whether the transport runs, and, when the host gives one
// at a tempo the engine can follow, the musical position of the block's first
// sample in quarter notes since the project start.
struct HostTransport
{
    float bpm = 120.0f;
    bool isPlaying = true;
    bool hasPosition = false; // a musical position, and a tempo to count it at
    double ppqPosition = 0.0;
};

// Reads the play head block by block and remembers the last position the host
// gave. Some hosts send a position only when the transport changes (the LV2
// time extension asks for no more, and JUCE's LV2 wrapper then answers "no
// position" for every block in between); such a block carries the last
// position forward: the same tempo and play state and, while playing, the
// musical position moved on by the samples since, at that tempo. Only before
// any position has arrived does a block play at 120 BPM with no position of
// its own, so the effect runs without a transport.
class TransportMemory
{
public:
    // Forget everything: the next block starts from "nothing heard yet".
    void reset() noexcept;

    // What the block of numSamples at sampleRate plays with; remembers it.
    HostTransport read (juce::AudioPlayHead*, int numSamples, double sampleRate) noexcept;

    // What read() would answer for the next block, without remembering it.
    HostTransport peek (juce::AudioPlayHead*, double sampleRate) const noexcept;

private:
    struct Heard
    {
        juce::Optional<double> bpm;          // as the host reported it
        juce::Optional<double> ppqPosition;  // of the block that reported it
        bool isPlaying = true;
    };

    HostTransport usable (const Heard&, juce::int64 samplesSince, double sampleRate) const noexcept;
    static Heard fromPlayHead (const juce::AudioPlayHead::PositionInfo&) noexcept;

    juce::Optional<Heard> last;
    juce::int64 samplesSinceLast = 0;
};
