#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// A 10 ms linear fade between two values, advanced one sample per call.
// The fade length follows the sample rate: 441 samples at 44.1 kHz, 480 at 48 kHz.
//
// The engine also runs whole stretches of a fade at once: callsLeftInRamp()
// says how many of the next process() calls still fade, rampValue() gives what
// the k-th of them returns, and skip() leaves the fader as that many calls would.
struct CrossFader
{
    float sampleRate = 44100.0f;
    float fadeTime = 0.01f;
    int counter = 0;
    bool isFinished = false;

    int length() const noexcept { return (int) (sampleRate * fadeTime); }

    float process (float from, float to) noexcept
    {
        if (isFinished)
            return to;

        const int n = length();

        if (counter < n)
        {
            const float t = (float) counter / (float) n;
            ++counter;
            return (1.0f - t) * from + t * to;
        }

        isFinished = true;
        return to;
    }

    void reset() noexcept { startFrom (0); }

    // Stands at the fade's end, as if it had run whole.
    void finish() noexcept
    {
        startFrom (length());
        isFinished = true;
    }

    // Starts the fade as if `calls` calls had already been made.
    void startFrom (int calls) noexcept
    {
        counter = calls;
        isFinished = false;
    }

    // Turns a running fade round: this one starts where `other` stands, one
    // step back, so the gain carries on from the value it has reached instead
    // of jumping to the far end. After a finished (or unstarted) `other` it
    // runs whole.
    void turnRoundFrom (const CrossFader& other) noexcept
    {
        const bool midway = ! other.isFinished && other.counter > 0;
        startFrom (midway ? std::max (0, other.length() - other.counter + 1) : 0);
    }

    int callsLeftInRamp() const noexcept
    {
        const int left = length() - counter;
        return isFinished || left < 0 ? 0 : left;
    }

    // The first n samples, or as many of them as the ramp still fades: a
    // stretch that stops where the fade ends, so each of its samples either
    // fades or gives the target.
    int limitToRamp (int n) const noexcept
    {
        const int left = callsLeftInRamp();
        return left > 0 ? std::min (n, left) : n;
    }

    float rampValue (int k, float from, float to) const noexcept
    {
        const float t = (float) (counter + k) / (float) length();
        return (1.0f - t) * from + t * to;
    }

    void skip (int calls) noexcept
    {
        if (calls <= 0)
            return;

        const int left = callsLeftInRamp();

        if (calls <= left)
        {
            counter += calls;
        }
        else
        {
            counter += left;
            isFinished = true;
        }
    }
};

// The fades of a channel pair, one fader per parity (left, right), run in
// step: a channel's fader is its parity's, the first one speaks for both,
// and with one channel only the first moves.
struct FaderPair
{
    std::array<CrossFader, 2> faders;

    CrossFader& operator[] (size_t parity) noexcept { return faders[parity]; }
    const CrossFader& operator[] (size_t parity) const noexcept { return faders[parity]; }

    void prepare (float sampleRate) noexcept
    {
        for (auto& fader : faders)
            fader.sampleRate = sampleRate;
    }

    void reset() noexcept
    {
        for (auto& fader : faders)
            fader.reset();
    }

    void finish() noexcept
    {
        for (auto& fader : faders)
            fader.finish();
    }

    bool fades() const noexcept { return faders[0].callsLeftInRamp() > 0; }
    int limitToRamp (int n) const noexcept { return faders[0].limitToRamp (n); }

    // n samples of as many channels: the faders of the parities they use move on.
    void advance (int n, int channels) noexcept
    {
        for (int parity = 0; parity < std::min (2, channels); ++parity)
            faders[(size_t) parity].skip (n);
    }
};
