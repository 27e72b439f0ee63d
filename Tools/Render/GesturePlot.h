#pragma once

#include "GestureCycle.h"

#include <juce_graphics/juce_graphics.h>

// A picture of one cycle of the effect for given settings and tempo: where the
// output reads in the captured audio and how fast it plays, through the offset
// wait, the capture with its slow-down, hand-over and spin-up, the slice window
// and the dry tail, on a time axis in milliseconds and note values.
namespace GesturePlot
{
using Settings = GestureCycle::Settings;

juce::Image draw (const Settings&);

// The same picture as PNG bytes.
juce::MemoryBlock drawAsPng (const Settings&);
} // namespace GesturePlot
