#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <optional>

namespace host
{
// What the host's transport reports for one block.
struct BlockTransport
{
    bool hasPosition = true;           // false: the play head answers with no position at all
    std::optional<double> bpm = 120.0; // empty: a position without a tempo
    bool isPlaying = true;
    bool hasMusicalPosition = true;    // false: a position without quarter notes, as some hosts send
};

// A play head whose answer the host layer (or a test) sets before each block.
// Like a host's, its musical position runs in quarter notes from the project
// start (4/4), and moves on block by block at each block's own tempo while the
// transport plays, so a tempo step never makes it jump.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    BlockTransport transport;
    juce::int64 timeInSamples = 0;
    double ppqPosition = 0.0; // of the next block's first sample

    static constexpr double beatsPerBar = 4.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! transport.hasPosition)
            return {};

        PositionInfo info;
        if (transport.bpm.has_value())
            info.setBpm (*transport.bpm);
        info.setIsPlaying (transport.isPlaying);
        info.setTimeInSamples (timeInSamples);
        info.setTimeSignature (TimeSignature {});

        if (transport.hasMusicalPosition)
        {
            info.setPpqPosition (ppqPosition);
            info.setPpqPositionOfLastBarStart (std::floor (ppqPosition / beatsPerBar) * beatsPerBar);
        }

        return info;
    }

    // Called after each block: sample time always runs on, the musical
    // position only while playing, at the tempo the block reported (120 BPM
    // when it reported none or one no clock could run at).
    void advance (int numSamples, double sampleRate)
    {
        timeInSamples += numSamples;

        if (! (transport.hasPosition && transport.isPlaying && sampleRate > 0.0))
            return;

        const double bpm = transport.bpm.value_or (120.0);
        ppqPosition += (double) numSamples / sampleRate * (std::isfinite (bpm) && bpm > 0.0 ? bpm : 120.0) / 60.0;
    }
};
} // namespace host
