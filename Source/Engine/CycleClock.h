#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

// Where the cycles fall on the song's timeline.
//
// The timeline is the musical position, in quarter notes since the project
// start, of the next sample the engine plays. While the host gives a position
// it is anchored to it where playback starts and where the position jumps (a
// loop, a locate); without one it starts at 0 on the first playing sample.
// Between anchors it runs on at the host's tempo, worked out as the anchor
// plus a whole count of samples times the tempo, so no error accumulates
// however long the song.
//
// A cycle boundary is the sample nearest a whole multiple of the refresh
// division on that timeline (half-way rounds to the later sample). Each
// cycle's length is worked out from where it starts to its boundary, so the
// lengths alternate (5167, 5168, 5167, ... at 128 BPM and 44.1 kHz for a
// sixteenth) instead of adding up truncated lengths and drifting off the beat.
class CycleClock
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        forget();
    }

    // The transport stopped (or the engine was prepared): the next playing
    // block starts a new timeline.
    void forget() noexcept
    {
        running = false;
        hostAnchored = false;
    }

    bool isRunning() const noexcept { return running; }

    // Runs the timeline from `position` at the next sample, at `bpm`.
    void start (double position, double bpm) noexcept
    {
        running = true;
        quartersPerSample = quartersPerSampleAt (bpm);
        _anchorAt (position);
    }

    // Follows a tempo change from the next sample on: the timeline keeps its
    // place and runs on at the new speed. Returns true when the tempo changed.
    bool followTempo (double bpm) noexcept
    {
        const double q = quartersPerSampleAt (bpm);

        if (q == quartersPerSample)
            return false;

        _anchorAt (position());
        quartersPerSample = q;
        return true;
    }

    // What a playing block's musical position from the host means for the
    // timeline, checked before the block plays.
    enum class HostPosition
    {
        agrees, // the timeline runs on as it is
        moved,  // the tempo changed, or the timeline had wandered from the host's and was put back
        jumped  // playback started, looped or located: re-align to the grid
    };

    // numSamples is the length of the block this position comes with.
    HostPosition followHost (double ppqPosition, double bpm, int numSamples) noexcept
    {
        // A jump is judged against the host's own last position moved on by
        // the samples played since, so the host's rounding of each report
        // never adds up, and against the timeline itself: a position that
        // agrees with it is where the engine already is, whatever the host
        // said or left unsaid in between.
        const double q = quartersPerSampleAt (bpm);
        const bool jumped = ! running || ! (_continuesLastHostPosition (ppqPosition, q) || _agreesWithTimeline (ppqPosition, q));

        hostAnchored = true;
        lastHostPosition = ppqPosition;
        lastHostQuartersPerSample = q;
        samplesSinceHostPosition = 0;
        lastHostBlockLength = numSamples;

        if (jumped)
            return HostPosition::jumped;

        const bool newTempo = followTempo (bpm);

        // The timeline stays our own while it is within the host's rounding of
        // the host's position, so that every host (and the renderer) puts the
        // boundaries on the same samples; a tempo change inside a host's block
        // can move them apart by more, and then the host is right.
        if (std::abs (ppqPosition - position()) <= hostRounding (q))
            return newTempo ? HostPosition::moved : HostPosition::agrees;

        _anchorAt (ppqPosition);
        return HostPosition::moved;
    }

    void advance (int numSamples) noexcept
    {
        samplesSinceAnchor += numSamples;
        samplesSinceHostPosition += numSamples;
    }

    double position() const noexcept { return anchorPosition + (double) samplesSinceAnchor * quartersPerSample; }

    // Re-aligning at a host position: true when the position is on a boundary
    // of `cycleQuarters` (either side) within half a sample, or within half a
    // tick of the finest rounding hosts are known to report with (Ardour's
    // 1/1920 of a quarter note). The timeline is then put exactly on that
    // boundary, since the host's report was rounded. A start further off is
    // taken at its word: it plays dry to the true boundary.
    bool snapToBoundary (double cycleQuarters) noexcept
    {
        const double here = position();
        const double nearest = std::floor (here / cycleQuarters + 0.5) * cycleQuarters;

        if (std::abs (here - nearest) > _snapDistance())
            return false;

        _anchorAt (nearest);
        return true;
    }

    // A start on a position the host had rounded, settled once the exact
    // position is known: `exactPosition` is where the next sample lies, and
    // the timeline has run `sinceStart` quarter notes since that start. The
    // timeline goes where starting at the exact position would have put it
    // (onto the boundary where snapToBoundary would have snapped that start),
    // moved on by sinceStart. True when that moved it.
    bool settleStart (double exactPosition, double sinceStart, double cycleQuarters) noexcept
    {
        const double exactStart = exactPosition - sinceStart;
        const double nearest = std::floor (exactStart / cycleQuarters + 0.5) * cycleQuarters;
        const double settled = std::abs (exactStart - nearest) <= _snapDistance() ? nearest + sinceStart : exactPosition;

        if (std::abs (settled - position()) <= 1.0e-3 * quartersPerSample)
            return false; // arithmetic, not a place

        _anchorAt (settled);
        return true;
    }

    // A cycle (or the dry remainder of one) starts at the next sample: its
    // length in samples, to the sample nearest the next boundary that lies
    // more than half a sample ahead, and at least one sample.
    int startCycle (double cycleQuarters) noexcept
    {
        const double here = position();
        double boundary = std::ceil ((here + 0.5 * quartersPerSample) / cycleQuarters) * cycleQuarters;

        if (_samplesUntil (boundary) < 1.0)
            boundary += cycleQuarters; // rounding put us on the boundary just passed

        cycleEnd = boundary;
        return std::max (1, _lengthTo (boundary)); // a division shorter than a sample still moves on
    }

    // Samples from the next sample to the current cycle's boundary, after the
    // tempo or the timeline moved during the cycle; 0 when it has passed.
    int samplesToCycleEnd() const noexcept { return _lengthTo (cycleEnd); }

    // Hosts round the position they report: Ardour to 1/1920 of a quarter
    // note (12.5 samples at 120 BPM and 48 kHz, so block starts wander by up
    // to 6 samples), others to their own tick. Differences up to 1/480 of a
    // quarter note (1 ms at 120 BPM), or half a sample where that is more,
    // are the host's rounding, not a jump; no loop or locate is that short.
    static double hostRounding (double quartersPerSample) noexcept
    {
        return std::max (0.5 * quartersPerSample, 1.0 / 480.0);
    }

    double quartersPerSampleAt (double bpm) const noexcept { return bpm / 60.0 / sampleRate; }

private:
    // How near a boundary a re-alignment's position is on it (snapToBoundary).
    double _snapDistance() const noexcept { return std::max (0.5 * quartersPerSample, 1.0 / 3840.0); }

    // Where the host's last position should have led after the samples
    // played since: moved on at its tempo (a host that steps its tempo at
    // block starts), at the new one, or anywhere between, since a tempo step
    // at any sample of a host's block (an LV2 host's tempo-map point) or a
    // ramp through it lands there. Without a tempo change that is the one
    // position the last one moved on to. A block without a position in
    // between counts with the samples it played. No loop or locate lands
    // within the host's rounding of that stretch, but one that does changes
    // nothing audible: the timeline is put on the host's position all the same.
    bool _continuesLastHostPosition (double ppqPosition, double q) const noexcept
    {
        if (! hostAnchored)
            return false;

        // Blocks without a position of their own ran on at the last tempo, so
        // a tempo step can lie only in the block the last position came with.
        const double samples = (double) samplesSinceHostPosition;
        const double stepWithin = (double) std::min (samplesSinceHostPosition, (std::int64_t) lastHostBlockLength);
        const double atLastTempo = lastHostPosition + samples * lastHostQuartersPerSample;
        const double atNewTempo = atLastTempo + stepWithin * (q - lastHostQuartersPerSample);
        const double rounding = hostRounding (q);

        return ppqPosition >= std::min (atLastTempo, atNewTempo) - rounding
               && ppqPosition <= std::max (atLastTempo, atNewTempo) + rounding;
    }

    bool _agreesWithTimeline (double ppqPosition, double q) const noexcept
    {
        return std::abs (ppqPosition - position()) <= hostRounding (q);
    }

    void _anchorAt (double newPosition) noexcept
    {
        anchorPosition = newPosition;
        samplesSinceAnchor = 0;
    }

    double _samplesUntil (double boundary) const noexcept
    {
        // Half-way rounds to the later sample; the millionth of a sample keeps
        // rounding error in the timeline from tipping an exact tie the other way.
        return std::floor ((boundary - position()) / quartersPerSample + 0.5 + 1.0e-6);
    }

    int _lengthTo (double boundary) const noexcept
    {
        const double samples = _samplesUntil (boundary);
        return samples > 0.0 ? (int) std::min (samples, (double) std::numeric_limits<int>::max()) : 0;
    }

    double sampleRate = 44100.0;
    bool running = false, hostAnchored = false;

    double anchorPosition = 0.0, quartersPerSample = 0.0, cycleEnd = 0.0;
    double lastHostPosition = 0.0, lastHostQuartersPerSample = 0.0;
    std::int64_t samplesSinceAnchor = 0, samplesSinceHostPosition = 0;
    int lastHostBlockLength = 0;
};
