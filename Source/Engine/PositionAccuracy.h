#pragma once

// How exactly a host's musical position places a block's first sample, as
// the processor works it out from what the host reports (HostTransport.h).
enum class PositionAccuracy
{
    asGiven, // the host's own value: followed within the host's rounding (CycleClock)
    exact,   // to the sample
    rounded  // rounded by the host, where exactly not yet known: the first
             // exact position after it settles the timeline (Spindrel.cpp, followHostGrid)
};
