#include "GestureCycle.h"

#include "CrossFader.h"
#include "Spindrel.h"

namespace
{
Gesture gestureFor (const GestureCycle::Settings& s, int captureLength)
{
    return Gesture (juce::jmax (1, captureLength), (float) s.sampleRate, s.depth, s.shape, s.slice);
}

int lengthOf (const GestureCycle::Settings& s, int divisionIndex)
{
    return Spindrel<float>::divisionLength (divisionIndex, (float) s.bpm, (float) s.sampleRate);
}
} // namespace

GestureCycle::GestureCycle (const Settings& s)
    : captureLength (lengthOf (s, s.speedIndex)),
      cycleLength (lengthOf (s, s.refreshIndex)),
      gesture (gestureFor (s, captureLength))
{
    // The engine waits while offset / 100 × (R − 1) lies above the samples waited so far.
    const float wait = s.offset / 100.0f * (float) (cycleLength - 1);
    while (wait > (float) offsetWait && offsetWait < cycleLength)
        ++offsetWait;

    CrossFader fader;
    fader.sampleRate = (float) s.sampleRate;
    fadeLength = (int) (fader.sampleRate * fader.fadeTime);

    for (int w = 1; w < captureLength - 1 && sliceSwitch < 0; ++w)
        if (gesture.inSliceWindow (w) != gesture.inSliceWindow (0))
            sliceSwitch = w;
}

bool GestureCycle::isSliceFading (int time) const
{
    const int w = time - offsetWait;

    if (! hasGesture() || w < 0 || time >= captureEnd())
        return false;

    return w < fadeLength || (sliceSwitch >= 0 && w >= sliceSwitch && w < sliceSwitch + fadeLength);
}

bool GestureCycle::inSliceWindow (int time) const
{
    return gesture.inSliceWindow (time - offsetWait);
}

GestureCycle::Heard GestureCycle::heardAt (int time) const
{
    if (! hasGesture() || time < captureStart() || time >= captureEnd() || time >= cycleLength)
        return Heard::dry;

    if (! inSliceWindow (time))
        return Heard::dry;

    if (time < handOverStart())
        return Heard::voiceA;

    return time < handOverStart() + fadeLength ? Heard::handOver : Heard::voiceB;
}

double GestureCycle::slope (int w, int first, int last, bool voiceA) const
{
    if (last <= first)
        return 0.0;

    // A central difference over a few samples: single-precision positions are
    // coarse far into a long capture, and the curves are smooth at that scale.
    const int step = juce::jmax (1, captureLength / 2000);
    const int from = juce::jlimit (first, last, w - step);
    const int to = juce::jlimit (first, last, w + step);

    if (to == from)
        return 0.0;

    const auto read = [&] (int x) { return (double) (voiceA ? gesture.readA (x) : gesture.readB (x)); };
    return (read (to) - read (from)) / (double) (to - from);
}

double GestureCycle::speedA (int time) const
{
    const int w = time - offsetWait;
    const int lastOfFirstHalf = (int) std::ceil (gesture.h) - 1;

    // In the second half voice A rests where the brake left it.
    return w <= lastOfFirstHalf ? slope (w, 0, lastOfFirstHalf, true) : 0.0;
}

double GestureCycle::speedB (int time) const
{
    const int w = time - offsetWait;
    const int firstOfSecondHalf = (int) std::ceil (gesture.h);

    // In the first half voice B waits at the capture's start.
    return w >= firstOfSecondHalf ? slope (w, firstOfSecondHalf, captureLength - 2, false) : 0.0;
}
