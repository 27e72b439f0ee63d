#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace host
{
// What the host's transport reports for one block.
struct BlockTransport
{
    bool hasPosition = true;          // false: the play head answers with no position at all
    std::optional<double> bpm = 120.0; // empty: a position without a tempo
    bool isPlaying = true;
};

// A play head whose answer the host layer (or a test) sets before each block.
class HostPlayHead : public juce::AudioPlayHead
{
public:
    BlockTransport transport;
    juce::int64 timeInSamples = 0;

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
        return info;
    }
};
} // namespace host
