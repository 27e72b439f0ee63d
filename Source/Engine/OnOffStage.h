#pragma once

#include "CrossFader.h"
#include "Stretch.h"

#include <algorithm>
#include <array>
#include <cstddef>

// The ON switch's stage, which every wet sample passes on its way out: ON fades
// the wet signal in from silence over 10 ms, OFF fades it out to silence. A
// switch during a fade turns it round from where it stands, so the gain never
// jumps. Channels fade in pairs (left, right); a channel's fader is its parity's.
class OnOffStage
{
public:
    void prepare (float sampleRate) noexcept
    {
        onFaders.prepare (sampleRate);
        offFaders.prepare (sampleRate);
    }

    // Starts with the switch standing where it is, its fade not yet begun.
    void reset (bool isOn) noexcept
    {
        onFaders.reset();
        offFaders.reset();
        wasOn = isOn;
    }

    // The switch as this block has it: a change turns the running fade round.
    void follow (bool isOn) noexcept
    {
        if (isOn == wasOn)
            return;

        for (size_t parity = 0; parity < 2; ++parity)
            (isOn ? onFaders : offFaders)[parity].turnRoundFrom ((isOn ? offFaders : onFaders)[parity]);

        wasOn = isOn;
    }

    // The first n samples, or as many as the stage still fades.
    int limit (int n, bool on) const noexcept { return (on ? onFaders : offFaders).limitToRamp (n); }

    // A stretch of channel ch's wet signal through the stage, from the k0-th
    // sample of the stretch the fade was limited to.
    void process (const float* in, float* out, int k0, int n, int ch, bool on) const noexcept
    {
        const auto& fader = (on ? onFaders : offFaders)[(size_t) (ch % 2)];

        if (fader.callsLeftInRamp() > 0)
        {
            if (on)
                Stretch::fadeFromConstant (0.0f, in, Stretch::rampOf (fader), k0, n, out);
            else
                Stretch::fadeToConstant (in, 0.0f, Stretch::rampOf (fader), k0, n, out);
        }
        else if (! on)
        {
            std::fill (out, out + n, 0.0f);
        }
        else if (out != in)
        {
            std::copy_n (in, n, out);
        }
    }

    void advance (int n, int channels, bool on) noexcept
    {
        (on ? onFaders : offFaders).advance (n, channels);
        (on ? offFaders : onFaders).reset();
    }

    // The gain the stage last gave, so that a landing at a stop fades from what was heard.
    float gain (size_t parity) const noexcept
    {
        const auto& fader = wasOn ? onFaders[parity] : offFaders[parity];
        const float t = fader.isFinished ? 1.0f : (float) std::max (0, fader.counter - 1) / (float) std::max (1, fader.length());
        return wasOn ? t : 1.0f - t;
    }

    // A stopped transport passes the input at full level: the stage stands
    // switched on with its fade done, so playing again starts from there.
    void standAtFullGain() noexcept
    {
        wasOn = true;
        onFaders.finish();
        offFaders.reset();
    }

    // The length of the stage's fades, in samples.
    int fadeLength() const noexcept { return onFaders[0].length(); }

    // Samples into the running fade of channel parity's stage (0 before it starts).
    int fadePosition (size_t parity) const noexcept { return (wasOn ? onFaders : offFaders)[parity].counter; }

private:
    FaderPair onFaders, offFaders;
    bool wasOn = true;
};
