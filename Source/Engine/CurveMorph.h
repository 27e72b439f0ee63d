#pragma once

#include "CrossFader.h"


// Depth and shape as the voices follow them. Both move where the voices read
// in the capture (by hundreds of samples for a long capture), so gliding the
// values themselves would sweep the reads across the audio: a chirp. Instead a
// change cross-fades over 10 ms from the voices read at the old values to the
// voices read at the new ones. A change that arrives while a fade runs waits
// for it to end, then fades on from there, so continuous automation becomes
// fade after fade and never a jump.
//
// The first values after prepare() or forget() are taken at once: nothing has
// been heard yet to fade from.
class CurveMorph
{
public:
    struct Curves
    {
        float depth = 100.0f, shape = 50.0f;

        bool operator== (const Curves& other) const noexcept { return depth == other.depth && shape == other.shape; }
        bool operator!= (const Curves& other) const noexcept { return ! (*this == other); }
    };

    void prepare (float sampleRate) noexcept
    {
        fader.sampleRate = sampleRate;
        fader.finish();
        heard = false;
    }

    // The values the parameters hold now; a fade to them starts at the next
    // sample if none runs.
    void follow (Curves wanted) noexcept
    {
        if (! heard)
        {
            from = to = wanted;
            heard = true;
            return;
        }

        if (isMorphing() || wanted == to)
            return;

        from = to;
        to = wanted;
        fader.reset();
    }

    // Nothing plays that could be heard moving (a stopped transport): the next
    // values are taken at once.
    void forget() noexcept { prepare (fader.sampleRate); }

    bool isMorphing() const noexcept { return fader.callsLeftInRamp() > 0; }
    int samplesLeft() const noexcept { return fader.callsLeftInRamp(); }

    const Curves& previous() const noexcept { return from; }
    const Curves& current() const noexcept { return to; }

    // The fade from the previous values' voices to the current ones': the
    // share of the current ones at each of the next samples.
    const CrossFader& fade() const noexcept { return fader; }

    void advance (int samples) noexcept { fader.skip (samples); }

private:
    Curves from, to;
    CrossFader fader;
    bool heard = false;
};
