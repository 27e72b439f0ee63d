#pragma once

#include "CrossFader.h"
#include "Stretch.h"

#include <cstddef>

// The 10 ms hand-over from voice A (the stop) to voice B (the spin-up),
// centred on the middle of the capture: a cross-fade between the two voices.
class HandOver
{
public:
    void prepare (float sampleRate) noexcept { faders.prepare (sampleRate); }
    void reset() noexcept { faders.reset(); }

    int limit (int n) const noexcept { return faders.limitToRamp (n); }
    bool fades() const noexcept { return faders.fades(); }

    // The two voices of channel parity faded over the stretch from its k0-th sample.
    void blend (const float* voiceA, const float* voiceB, int k0, int n, size_t parity, float* out) const noexcept
    {
        Stretch::fade (voiceA, voiceB, Stretch::rampOf (faders[parity]), k0, n, out);
    }

    void advance (int n, int channels) noexcept { faders.advance (n, channels); }

    // Samples into the fade of channel parity's pair, and whether it has ended.
    int samplesFaded (size_t parity) const noexcept { return faders[parity].counter; }
    bool hasEnded() const noexcept { return faders[0].isFinished; }

private:
    FaderPair faders;
};
