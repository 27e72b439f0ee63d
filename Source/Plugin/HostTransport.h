#pragma once

#include "PositionAccuracy.h"

#include <juce_audio_basics/juce_audio_basics.h>

// What the host's play head says about one block, made usable: the tempo the
// engine plays at, whether the transport runs, and, when the host gives one
// at a tempo the engine can follow, the musical position of the block's first
// sample in quarter notes since the project start.
struct HostTransport
{
    float bpm = 120.0f;      // the tempo the engine plays at
    double exactBpm = 120.0; // the same before rounding to float: the timeline runs at this
    bool isPlaying = true;
    bool hasPosition = false; // a musical position, and a tempo to count it at
    double ppqPosition = 0.0;
    PositionAccuracy accuracy = PositionAccuracy::asGiven; // see TransportMemory::placeOnTheSample
};

// Reads the play head block by block and remembers the last position the host
// gave. Some hosts send a position only when the transport changes (the LV2
// time extension asks for no more, and JUCE's LV2 wrapper then answers "no
// position" for every block in between); such a block carries the last
// position forward: the same tempo and play state and, while playing, the
// musical position moved on by the samples since, at that tempo. Only before
// any position has arrived does a block play at 120 BPM with no position of
// its own, so the effect runs without a transport.
//
// Where a host rounds its musical position but gives the sample position
// exactly (Ardour's VST3 host), the position is worked out from the samples
// (placeOnTheSample).
//
// It runs once per block on the audio thread, so it works out what a position
// means when the position arrives and keeps only plain values.
class TransportMemory
{
public:
    // Forget everything: the next block starts from "nothing heard yet".
    void reset() noexcept
    {
        heardAny = false;
        samplesSinceLast = 0;
    }

    // What the block of numSamples at sampleRate plays with; remembers it.
    HostTransport read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept
    {
        if (playHead != nullptr)
        {
            if (const auto position = playHead->getPosition())
            {
                last = usable (*position, sampleRate);
                heardAny = true;
                samplesSinceLast = 0;
            }
        }

        const auto transport = carried (sampleRate);
        samplesSinceLast += juce::jmax (0, numSamples);
        return transport;
    }

    // What read() would answer for the next block, without remembering it.
    HostTransport peek (juce::AudioPlayHead* playHead, double sampleRate) const noexcept
    {
        if (playHead != nullptr)
            if (const auto position = playHead->getPosition())
                return usable (*position, sampleRate).transport;

        return carried (sampleRate);
    }

private:
    struct Heard
    {
        HostTransport transport;
        double hostBpm = 120.0; // as the host reported it, for moving the position on
    };

    static Heard usable (const juce::AudioPlayHead::PositionInfo&, double sampleRate) noexcept;
    static void placeOnTheSample (HostTransport&, const juce::Optional<juce::int64>& timeInSamples, double sampleRate) noexcept;

    HostTransport carried (double sampleRate) const noexcept
    {
        if (! heardAny)
            return {};

        auto transport = last.transport;

        if (transport.hasPosition && samplesSinceLast > 0)
        {
            const double moved = transport.isPlaying ? (double) samplesSinceLast / sampleRate * last.hostBpm / 60.0 : 0.0;
            transport.ppqPosition += moved;
            transport.hasPosition = std::isfinite (transport.ppqPosition);
        }

        return transport;
    }

    Heard last;
    bool heardAny = false;
    juce::int64 samplesSinceLast = 0;
};
