#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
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

    // Like a host that follows the LV2 time extension to the letter: a
    // position only for a block where something changed since the last one
    // it reported (play state, tempo, or a jump of the musical position), and
    // no position at all for the blocks in between.
    bool reportsOnlyChanges = false;

    // Like a host that counts its musical position in ticks (Ardour: 1920 to
    // the quarter note) and reports it rounded to the nearest one; 0 reports it exactly.
    double ticksPerQuarterNote = 0.0;

    // Like JUCE's VST3 wrapper, which reports a sample position before the
    // song's start as 0 (the musical position stays as it is).
    bool reportsNegativeTimeAsZero = false;

    static constexpr double beatsPerBar = 4.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! transport.hasPosition || (reportsOnlyChanges && ! changedSinceLastReport()))
            return {};

        PositionInfo info;
        if (transport.bpm.has_value())
            info.setBpm (*transport.bpm);
        info.setIsPlaying (transport.isPlaying);
        info.setTimeInSamples (reportsNegativeTimeAsZero ? std::max ((juce::int64) 0, timeInSamples) : timeInSamples);
        info.setTimeSignature (TimeSignature {});

        if (transport.hasMusicalPosition)
        {
            const double rounded = ticksPerQuarterNote > 0.0 ? std::round (ppqPosition * ticksPerQuarterNote) / ticksPerQuarterNote
                                                              : ppqPosition;
            info.setPpqPosition (rounded);
            info.setPpqPositionOfLastBarStart (std::floor (rounded / beatsPerBar) * beatsPerBar);
        }

        return info;
    }

    // Called after each block: sample time always runs on, the musical
    // position only while playing, at the tempo the block reported (120 BPM
    // when it reported none or one no clock could run at).
    void advance (int numSamples, double sampleRate)
    {
        timeInSamples += numSamples;

        if (transport.hasPosition && transport.isPlaying && sampleRate > 0.0)
        {
            const double bpm = transport.bpm.value_or (120.0);
            ppqPosition += (double) numSamples / sampleRate * (std::isfinite (bpm) && bpm > 0.0 ? bpm : 120.0) / 60.0;
        }

        continuedPpqPosition = ppqPosition;
    }

private:
    // Decided once per block, so that asking twice gives the same answer.
    bool changedSinceLastReport() const
    {
        if (decidedAt == timeInSamples)
            return decision;

        decision = ! reported.has_value() || reported->isPlaying != transport.isPlaying || reported->bpm != transport.bpm
                   || ppqPosition != continuedPpqPosition;
        decidedAt = timeInSamples;

        if (decision)
            reported = transport;

        return decision;
    }

    double continuedPpqPosition = 0.0; // where the position runs on to without a jump
    mutable std::optional<BlockTransport> reported;
    mutable juce::int64 decidedAt = -1;
    mutable bool decision = true;
};
} // namespace host
