#pragma once

#include "Gesture.h"

// One cycle of the effect laid out in time, for given settings and tempo: the
// offset wait, the capture with its gesture, and the dry tail, and which
// signal is heard at each sample. Lengths come from the engine itself (its
// note divisions at its tempo and rate, its offset rule), the voices from
// Gesture, so whatever draws this draws what the engine plays.
struct GestureCycle
{
    struct Settings
    {
        double sampleRate = 48000.0;
        double bpm = 120.0;
        int speedIndex = 7;
        int refreshIndex = 16;
        float depth = 100.0f, shape = 50.0f, offset = 0.0f, slice = 0.0f;
        bool isOn = true;
    };

    enum class Heard { dry, voiceA, handOver, voiceB };

    explicit GestureCycle (const Settings&);

    // Times are samples from the start of the cycle.
    int captureLength = 0;  // N, the speed division
    int cycleLength = 0;    // R, the refresh division
    int offsetWait = 0;     // samples before the capture starts
    int fadeLength = 0;     // every fade in the engine lasts 10 ms
    Gesture gesture;

    bool hasGesture() const { return captureLength >= 2; }
    int captureStart() const { return offsetWait; }
    // The capture writes N - 1 samples; the tail starts after them, unless the next cycle comes first.
    int captureEnd() const { return offsetWait + captureLength - 1; }
    bool isCutOff() const { return captureEnd() > cycleLength; }
    int handOverStart() const { return offsetWait + gesture.handOverStart; }

    Heard heardAt (int time) const;
    bool inSliceWindow (int time) const;

    // The slice's own 10 ms fades: each of its two faders runs once per cycle,
    // from the first sample that uses it. The first one therefore fades at the
    // capture's start, from dry into the effect, or with a positive slice
    // (whose window starts later) from the effect out to dry.
    bool isSliceFading (int time) const;

    // Read positions in samples from the capture's start; the live input reads where it writes.
    double livePosition (double time) const { return time - offsetWait; }
    double positionA (int time) const { return gesture.readA (time - offsetWait); }
    double positionB (int time) const { return gesture.readB (time - offsetWait); }

    // Playback speed: how far the read position moves per sample (1 is the live input's).
    double speedA (int time) const;
    double speedB (int time) const;

private:
    int sliceSwitch = -1; // the write position where the slice window starts or ends, if it does

    double slope (int w, int first, int last, bool voiceA) const;
};
