#include "BenchmarkCases.h"

#include "Parameters.h"

#include <initializer_list>

juce::String BenchmarkCase::label() const
{
    return name + " / " + juce::String (sampleRate / 1000.0, 1) + " kHz / " + (channels == 1 ? "mono" : "stereo") + " / "
           + juce::String (blockSize);
}

std::vector<BenchmarkCase> benchmarkCases()
{
    const float twoBars = 19.0f, quarter = 13.0f, sixteenth = 7.0f;
    const std::map<juce::String, float> worst { { speedID, twoBars }, { refreshID, twoBars } };

    std::vector<BenchmarkCase> cases;
    const auto add = [&cases] (BenchmarkCase c) { cases.push_back (std::move (c)); };

    BenchmarkCase base;
    base.name = "baseline: copy, scale, soft clip";
    base.baseline = true;
    add (base);

    // The settings, at stereo 48 kHz with 256-sample blocks.
    BenchmarkCase c;
    c.name = "defaults";
    add (c);
    c.name = "worst case: speed and refresh 2 BARS";
    c.settings = worst;
    add (c);
    c.name = "speed 1/4, refresh 1/4, offset 50";
    c.settings = { { speedID, quarter }, { refreshID, quarter }, { offsetID, 50.0f } };
    add (c);
    c.name = "slice -50";
    c.settings = { { sliceID, -50.0f } };
    add (c);
    c.name = "slice +50";
    c.settings = { { sliceID, 50.0f } };
    add (c);
    c.name = "on off";
    c.settings = { { onID, 0.0f } };
    add (c);
    c.name = "transport stopped (the floor)";
    c.settings = {};
    c.playing = false;
    add (c);

    // One axis at a time around that point.
    for (const double rate : { 44100.0, 96000.0 })
    {
        BenchmarkCase r;
        r.name = "defaults";
        r.sampleRate = rate;
        add (r);
    }

    BenchmarkCase mono;
    mono.name = "defaults";
    mono.channels = 1;
    add (mono);

    // The block-size axis at both ends, each group at 32 samples, then at 1024.
    const auto atBothEnds = [&add] (std::initializer_list<BenchmarkCase> group)
    {
        for (const int block : { 32, 1024 })
            for (auto groupCase : group)
            {
                groupCase.blockSize = block;
                add (groupCase);
            }
    };

    BenchmarkCase defaults, worstCase, stopped, hostAlone;
    defaults.name = "defaults";
    worstCase.name = "worst case: speed and refresh 2 BARS";
    worstCase.settings = worst;
    atBothEnds ({ defaults, worstCase });

    // The floor at both ends too: what a block costs before the engine runs.
    stopped.name = "transport stopped (the floor)";
    stopped.playing = false;
    atBothEnds ({ stopped });

    // The dearest single block: a long capture that a short cycle restarts
    // often, at a high rate, in small host periods.
    BenchmarkCase longCaptureShortCycle;
    longCaptureShortCycle.name = "speed 2 BARS, refresh 1/16";
    longCaptureShortCycle.settings = { { speedID, twoBars }, { refreshID, sixteenth } };
    longCaptureShortCycle.sampleRate = 192000.0;
    for (const int block : { 64, 256 })
    {
        longCaptureShortCycle.blockSize = block;
        add (longCaptureShortCycle);
    }
    for (auto groupCase : { defaults, worstCase })
    {
        groupCase.blockSize = 64;
        add (groupCase);
    }

    // The slowest tempos: the longest captures there are, which preparation
    // reserves storage for, so the first block after it costs no more than
    // any other (the "first block" column).
    BenchmarkCase slow;
    slow.settings = { { speedID, twoBars }, { refreshID, twoBars } };
    for (const double bpm : { 20.0, 59.9 })
        for (const double rate : { 48000.0, 192000.0 })
        {
            slow.name = "speed and refresh 2 BARS at " + juce::String (bpm, bpm == 20.0 ? 0 : 1) + " BPM";
            slow.bpm = bpm;
            slow.sampleRate = rate;
            add (slow);
        }

    // A host automating the continuous controls all the time: every glide runs.
    BenchmarkCase automated;
    automated.name = "defaults, mix, depth and shape automated every block";
    automated.automated = true;
    add (automated);

    // What the host layer itself costs per block (its lock, the play head's
    // position, the block's buffer), with nothing behind it.
    hostAlone.name = "host layer alone (no plug-in)";
    hostAlone.hostAlone = true;
    atBothEnds ({ hostAlone });

    return cases;
}
