#pragma once

#include "CrossFader.h"
#include "Stretch.h"

#include <algorithm>
#include <array>
#include <cstddef>

// The slice window's edges within a capture: Slice keeps part of the gesture
// (its start below zero, its end above), and the rest of the capture gives the
// dry signal. The capture starts from the dry signal: outside the window it
// stays dry, inside it the effect fades in. Each edge after that fades the
// other way over 10 ms, turning round from where the fade before it stands, so
// an edge that comes while a fade still runs never jumps.
class SliceWindow
{
public:
    void prepare (float sampleRate) noexcept
    {
        inFaders.prepare (sampleRate);
        outFaders.prepare (sampleRate);
    }

    // A new capture: before its first sample, no edge crossed yet.
    void reset() noexcept
    {
        side = Side::beforeCapture;
        inFaders.reset();
        outFaders.reset();
    }

    // The capture's next stretch lies inside the window or outside it.
    void cross (bool inWindow) noexcept
    {
        const auto next = inWindow ? Side::inside : Side::outside;

        if (next == side)
            return;

        if (side == Side::beforeCapture && ! inWindow)
            outFaders.finish();
        else if (side != Side::beforeCapture)
            for (size_t parity = 0; parity < 2; ++parity)
                (inWindow ? inFaders : outFaders)[parity].turnRoundFrom ((inWindow ? outFaders : inFaders)[parity]);

        side = next;
    }

    // Whether the capture stands inside the window, as the last edge crossed says.
    bool isInside() const noexcept { return side == Side::inside; }

    int limit (int n) const noexcept { return faders().limitToRamp (n); }
    bool fades() const noexcept { return faders().fades(); }

    // The effect through the window, for a stretch of channel parity's
    // samples from its k0-th: fading in from the dry signal, fading out to it,
    // or past its fade out, the dry signal itself.
    void apply (const float* dry, float* wet, int k0, int n, size_t parity) const noexcept
    {
        const bool fading = fades();

        if (isInside() && fading)
            Stretch::fade (dry, wet, Stretch::rampOf (inFaders[parity]), k0, n, wet);
        else if (! isInside() && fading)
            Stretch::fade (wet, dry, Stretch::rampOf (outFaders[parity]), k0, n, wet);
        else if (! isInside())
            std::copy_n (dry, n, wet);
    }

    void advance (int n, int channels) noexcept { faders().advance (n, channels); }

    // Outside the window, past its fade out, the capture gives the dry signal itself.
    bool leavesItDry() const noexcept { return ! isInside() && outFaders[0].isFinished; }

private:
    enum class Side { beforeCapture, inside, outside };

    // The fades of the side the capture stands on.
    const FaderPair& faders() const noexcept { return isInside() ? inFaders : outFaders; }
    FaderPair& faders() noexcept { return isInside() ? inFaders : outFaders; }

    FaderPair inFaders, outFaders;
    Side side = Side::beforeCapture;
};
