#pragma once

#include "CrossFader.h"
#include "Stretch.h"

#include <algorithm>
#include <array>
#include <cstddef>

// Where the wet signal leaves the effect (a cycle starts, a capture ends, the
// transport stops), it lands over 10 ms on what follows instead of jumping:
// from the last value heard, held, or from voice B carried on past the end of
// the capture at the speed it had reached. The landing remembers what was
// last heard for that.
class Landing
{
public:
    void prepare (float sampleRate) noexcept { faders.prepare (sampleRate); }

    // Preparing again starts from the dry signal: nothing heard, nothing landing.
    void forget() noexcept
    {
        kind = Kind::none;
        effectHeard = false;
        lastWet = {};
    }

    // What the listener heard last on channel parity, and whether it came from the effect.
    void hear (size_t parity, float wet) noexcept { lastWet[parity] = wet; }
    void setEffectHeard (bool fromTheEffect) noexcept { effectHeard = fromTheEffect; }
    bool isEffectHeard() const noexcept { return effectHeard; }

    // Lands from the last value heard, held, if that came from the effect.
    void landIfTheEffectIsHeard() noexcept
    {
        if (! effectHeard)
            return;

        from = lastWet;
        begin (Kind::fromHeldValue);
    }

    // The transport stopped: lands from what was heard, at the gains given.
    void landAtStop (float gainLeft, float gainRight) noexcept
    {
        from = { lastWet[0] * gainLeft, lastWet[1] * gainRight };
        begin (Kind::fromHeldValue);
        effectHeard = false;
    }

    // The capture ended: lands from voice B carried on, from read position
    // `read` at `speed` samples per sample.
    void landOnVoiceB (float read, float speed) noexcept
    {
        carriedRead = read;
        carriedSpeed = speed;
        begin (Kind::onVoiceB);
    }

    bool isRunning() const noexcept { return kind != Kind::none; }
    bool carriesVoiceB() const noexcept { return kind == Kind::onVoiceB; }
    bool fades() const noexcept { return faders.fades(); }

    // A stretch while it runs ends where its fade does; past the fade, one
    // more sample ends the landing itself.
    int limit (int n) const noexcept { return fades() ? faders.limitToRamp (n) : 1; }

    // Voice B's read positions carried on, for the stretch from its k0-th sample,
    // held at the last captured position.
    void carriedPositions (int k0, float lastCaptured, int n, float* out) const noexcept
    {
        Stretch::carriedPositions (carriedRead, carriedSpeed, samplesSinceStart + 1 + k0, lastCaptured, n, out);
    }

    // wet = the fade from the held value onto wet (what follows), from the k0-th sample.
    void fadeFromHeld (float* wet, int k0, int n, size_t parity) const noexcept
    {
        Stretch::fadeFromConstant (from[parity], wet, Stretch::rampOf (faders[parity]), k0, n, wet);
    }

    // wet = the fade from wet (the landing's own signal) onto `onto`, from the k0-th sample.
    void fadeOnto (float* wet, const float* onto, int k0, int n, size_t parity) const noexcept
    {
        Stretch::fade (wet, onto, Stretch::rampOf (faders[parity]), k0, n, wet);
    }

    float heldValue (size_t parity) const noexcept { return from[parity]; }

    void advance (int n, int channels) noexcept
    {
        faders.advance (n, channels);
        samplesSinceStart += n;
    }

    // Every channel's fader runs in step, so the first one says when all are done.
    void endWhenFaded() noexcept
    {
        if (kind != Kind::none && faders[0].isFinished)
            kind = Kind::none;
    }

private:
    enum class Kind { none, onVoiceB, fromHeldValue };

    void begin (Kind k) noexcept
    {
        kind = k;
        samplesSinceStart = 0;
        faders.reset();
    }

    Kind kind = Kind::none;
    FaderPair faders;
    std::array<float, 2> lastWet {}, from {};
    float carriedRead = 0.0f, carriedSpeed = 0.0f;
    int samplesSinceStart = 0;
    bool effectHeard = false;
};
