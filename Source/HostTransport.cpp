#include "HostTransport.h"

#include "Spindrel.h"

#include <cmath>

void TransportMemory::reset() noexcept
{
    last = juce::nullopt;
    samplesSinceLast = 0;
}

TransportMemory::Heard TransportMemory::fromPlayHead (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    Heard heard;
    heard.bpm = position.getBpm();
    heard.ppqPosition = position.getPpqPosition();
    heard.isPlaying = position.getIsPlaying();
    return heard;
}

// Tempo: missing, not finite or not above zero counts as 120 BPM; anything
// else is held to 20-999 BPM. The musical position is used only with a tempo
// that needed no holding, so that the grid and the cycle lengths run at the
// same speed; a position that is not finite counts as none.
HostTransport TransportMemory::usable (const Heard& heard, juce::int64 samplesSince, double sampleRate) const noexcept
{
    constexpr double minimumBpm = Spindrel<float>::minimumBpm, maximumBpm = Spindrel<float>::maximumBpm;

    HostTransport transport;
    transport.isPlaying = heard.isPlaying;

    const bool hasUsableBpm = heard.bpm.hasValue() && std::isfinite (*heard.bpm) && *heard.bpm > 0.0;

    if (! hasUsableBpm)
        return transport;

    transport.bpm = (float) juce::jlimit (minimumBpm, maximumBpm, *heard.bpm);

    const bool gridTempo = *heard.bpm >= minimumBpm && *heard.bpm <= maximumBpm;

    if (gridTempo && heard.ppqPosition.hasValue() && std::isfinite (*heard.ppqPosition) && sampleRate > 0.0)
    {
        const double moved = heard.isPlaying ? (double) samplesSince / sampleRate * *heard.bpm / 60.0 : 0.0;
        transport.ppqPosition = *heard.ppqPosition + moved;
        transport.hasPosition = std::isfinite (transport.ppqPosition);
    }

    return transport;
}

HostTransport TransportMemory::peek (juce::AudioPlayHead* playHead, double sampleRate) const noexcept
{
    if (playHead != nullptr)
        if (const auto position = playHead->getPosition())
            return usable (fromPlayHead (*position), 0, sampleRate);

    if (last.hasValue())
        return usable (*last, samplesSinceLast, sampleRate);

    return {};
}

HostTransport TransportMemory::read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate) noexcept
{
    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            last = fromPlayHead (*position);
            samplesSinceLast = 0;
        }
    }

    const auto transport = peek (nullptr, sampleRate);
    samplesSinceLast += juce::jmax (0, numSamples);
    return transport;
}
