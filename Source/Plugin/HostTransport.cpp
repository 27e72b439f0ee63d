#include "HostTransport.h"

#include "Spindrel.h"

#include <cmath>

// Tempo: missing, not finite or not above zero counts as 120 BPM; anything
// else is held to 20-999 BPM. The musical position is used only with a tempo
// that needed no holding, so that the grid and the cycle lengths run at the
// same speed; a position that is not finite counts as none.
TransportMemory::Heard TransportMemory::usable (const juce::AudioPlayHead::PositionInfo& position) noexcept
{
    constexpr double minimumBpm = Spindrel<float>::minimumBpm, maximumBpm = Spindrel<float>::maximumBpm;

    Heard heard;
    heard.transport.isPlaying = position.getIsPlaying();

    const auto bpm = position.getBpm();

    if (! (bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0))
        return heard;

    heard.hostBpm = *bpm;
    heard.transport.exactBpm = juce::jlimit (minimumBpm, maximumBpm, *bpm);
    heard.transport.bpm = (float) heard.transport.exactBpm;

    const bool gridTempo = *bpm >= minimumBpm && *bpm <= maximumBpm;
    const auto ppq = position.getPpqPosition();

    if (gridTempo && ppq.hasValue() && std::isfinite (*ppq))
    {
        heard.transport.hasPosition = true;
        heard.transport.ppqPosition = *ppq;
    }

    return heard;
}
