#include "HostTransport.h"

#include "Spindrel.h"

#include <cmath>

// Tempo: missing, not finite or not above zero counts as 120 BPM; anything
// else is held to 20-999 BPM. The musical position is used only with a tempo
// that needed no holding, so that the grid and the cycle lengths run at the
// same speed; a position that is not finite counts as none.
TransportMemory::Heard TransportMemory::usable (const juce::AudioPlayHead::PositionInfo& position, double sampleRate) noexcept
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
        placeOnTheSample (heard.transport, position.getTimeInSamples(), sampleRate);
    }

    return heard;
}

// Ardour's VST3 host (7.x) reports the musical position rounded to its tick,
// 1/1920 of a quarter note (12.5 samples at 120 BPM and 48 kHz), and the
// sample position exactly; its song starts at sample 0. Anchored on the
// rounded position, the cycles would fall up to 6 samples off the grid for
// as long as the transport rolls (with JACK's latency Ardour starts each roll
// off the tick). So where the musical position lies on such a tick and the
// sample position, counted at this tempo from the song's start, lies within
// half a tick of it, the musical position is that sample position rounded,
// and the block starts exactly there.
//
// JUCE's VST3 wrapper reports a sample position before the song's start as 0.
// A musical position on a tick before the start that comes with a sample
// position of 0 (Ardour's pre-roll when rolling from the song's start) is
// rounded and cannot be placed: where it lay becomes known at the first exact
// position after it, which settles the timeline (Spindrel::followHostGrid).
//
// A host that reports its musical position exactly gets it as given: off the
// tick, or on it with a sample position that says the same place.
void TransportMemory::placeOnTheSample (HostTransport& transport, const juce::Optional<juce::int64>& timeInSamples,
                                        double sampleRate) noexcept
{
    constexpr double ticksPerQuarterNote = 1920.0;
    const double ticks = transport.ppqPosition * ticksPerQuarterNote;
    const bool onATick = std::abs (ticks - std::round (ticks)) <= std::max (1.0e-6, std::abs (ticks) * 1.0e-12);

    if (! onATick || ! timeInSamples.hasValue() || ! (sampleRate > 0.0))
        return;

    // As CycleClock counts a tempo, so that the two agree to the last bit.
    const double quartersPerSample = transport.exactBpm / 60.0 / sampleRate;
    const double fromSamples = (double) *timeInSamples * quartersPerSample;

    if (std::abs (fromSamples - transport.ppqPosition) * ticksPerQuarterNote <= 0.5 + 1.0e-6)
    {
        transport.ppqPosition = fromSamples;
        transport.accuracy = PositionAccuracy::exact;
    }
    else if (*timeInSamples == 0 && transport.ppqPosition < 0.0)
    {
        transport.accuracy = PositionAccuracy::rounded;
    }
}
