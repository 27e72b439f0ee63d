// In time with the host: cycles lie on the host's bar grid (whole multiples of
// the refresh division from the project start), re-aligned where playback
// starts or the position jumps, and a block without a position carries the
// last one the host gave forward.

#include "ProcessorRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr int cycle = 48000; // the default refresh, "1/2" = 2 quarter notes, at 120 BPM and 48 kHz

// One stretch of a host session: what the host changes before it, then how
// many samples it plays with the transport as it then stands.
struct Step
{
    std::function<void (host::HostPlayHead&)> before;
    int samples = 0;
};

struct Session
{
    host::HostDriver driver;
    TarnlowSpindrelAudioProcessor* processor = nullptr;
    juce::int64 now = 0;
    std::vector<juce::int64> cycleStarts;

    Session()
    {
        processor = dynamic_cast<TarnlowSpindrelAudioProcessor*> (&driver.instantiate());
        driver.setChannels (2);
        driver.prepare (rate, blockSize);
    }

    // Plays the steps and notes the first sample of every cycle that plays the
    // gesture (not the dry remainder a re-alignment waits out).
    juce::AudioBuffer<float> play (const std::vector<Step>& steps)
    {
        int total = 0;
        for (const auto& step : steps)
            total += step.samples;

        juce::AudioBuffer<float> audio (2, total);
        juce::Random noise (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                audio.setSample (ch, i, 0.8f * (noise.nextFloat() - 0.5f));

        int start = 0;
        for (const auto& step : steps)
        {
            if (step.before)
                step.before (driver.playHead());

            for (int done = 0; done < step.samples; done += blockSize)
            {
                const int n = juce::jmin (blockSize, step.samples - done);
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start + done, n);
                const bool playing = driver.playHead().transport.isPlaying || ! driver.playHead().transport.hasPosition;
                driver.process (block);

                const auto& engine = processor->engine;
                if (playing && ! engine.isWaitingForTheGrid() && engine.samplesIntoCycle() > 0 && engine.samplesIntoCycle() <= n)
                    cycleStarts.push_back (now + n - engine.samplesIntoCycle());
                now += n;
            }
            start += step.samples;
        }
        return audio;
    }
};

Step from (double ppq, double bpm = 120.0, bool playing = true)
{
    return { [=] (host::HostPlayHead& head)
             {
                 head.ppqPosition = ppq;
                 head.transport.bpm = bpm;
                 head.transport.isPlaying = playing;
             },
             0 };
}

Step playFor (int samples) { return { {}, samples }; }
Step jumpTo (double ppq) { return { [=] (host::HostPlayHead& head) { head.ppqPosition = ppq; }, 0 }; }
Step setTempo (double bpm) { return { [=] (host::HostPlayHead& head) { head.transport.bpm = bpm; }, 0 }; }
Step setPlaying (bool playing) { return { [=] (host::HostPlayHead& head) { head.transport.isPlaying = playing; }, 0 }; }
Step onlyChanges() { return { [] (host::HostPlayHead& head) { head.reportsOnlyChanges = true; }, 0 }; }
Step roundsTo (double ticks) { return { [=] (host::HostPlayHead& head) { head.ticksPerQuarterNote = ticks; }, 0 }; }
Step noPositionAtAll() { return { [] (host::HostPlayHead& head) { head.transport.hasPosition = false; }, 0 }; }

std::string list (const std::vector<juce::int64>& starts)
{
    std::string text;
    for (auto s : starts)
        text += std::to_string (s) + " ";
    return text;
}
} // namespace

// Each host sequence against the samples where the cycles start.
TEST (HostGrid, CyclesStartOnTheHostsGrid)
{
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<juce::int64> starts;
    };

    // 60032 = 938 blocks of 64, a little past the second cycle's start.
    const Case cases[] = {
        { "start at 0", { from (0.0), playFor (150000) }, { 0, cycle, 2 * cycle, 3 * cycle } },
        { "start half a quarter note in: dry until the grid's next boundary at 2",
          { from (0.5), playFor (150000) }, { 36000, 36000 + cycle, 36000 + 2 * cycle } },
        { "start exactly on a later boundary", { from (6.0), playFor (100000) }, { 0, cycle, 2 * cycle } },
        { "loop back to a boundary", { from (0.0), playFor (60032), jumpTo (0.0), playFor (60032) }, { 0, cycle, 60032, 60032 + cycle } },
        { "loop back into the middle of a cycle",
          { from (0.0), playFor (60032), jumpTo (1.0), playFor (80000) }, { 0, cycle, 60032 + 24000, 60032 + 24000 + cycle } },
        { "pre-roll from -1.3 quarter notes", { from (-1.3), playFor (130000) }, { 31200, 31200 + cycle, 31200 + 2 * cycle } },
        { "stopped part-way through a cycle, then playing on from there",
          { from (0.0), playFor (30016), setPlaying (false), playFor (6400), setPlaying (true), playFor (100000) },
          { 0, 36416 + 17984, 36416 + 17984 + cycle } },
        { "positions only at transport changes, stopped first (the LV2 pattern)",
          { onlyChanges(), from (0.0, 120.0, false), playFor (6400), setPlaying (true), playFor (100000) },
          { 6400, 6400 + cycle, 6400 + 2 * cycle } },
        { "positions only at changes while rolling, from half a quarter note in",
          { onlyChanges(), from (0.5), playFor (150000) }, { 36000, 36000 + cycle, 36000 + 2 * cycle } },
        // At 90 BPM a quarter note is 32000 samples: the running cycle ends at
        // quarter note 4, the next at 6, counted from the change at 60032.
        { "positions only at changes, a tempo change mid-cycle moves the cycle's end onto the new tempo's grid",
          { onlyChanges(), from (0.0), playFor (60032), setTempo (90.0), playFor (120000) },
          { 0, cycle, 60032 + 47957, 60032 + 111957 } },
        { "positions rounded to 1/1920 of a quarter note, as Ardour reports them",
          { roundsTo (1920.0), from (0.0), playFor (150000) }, { 0, cycle, 2 * cycle, 3 * cycle } },
        { "positions rounded to ticks, from 1.25 s in",
          { roundsTo (1920.0), from (2.5), playFor (140000) }, { 36000, 36000 + cycle, 36000 + 2 * cycle } },
        { "positions rounded to ticks, a loop back to a boundary",
          { roundsTo (1920.0), from (0.0), playFor (60032), jumpTo (0.0), playFor (60032) }, { 0, cycle, 60032, 60032 + cycle } },
        { "a position that never arrives plays at 120 BPM from the first sample",
          { noPositionAtAll(), from (5.3, 90.0), playFor (100000) }, { 0, cycle, 2 * cycle } },
    };

    for (const auto& c : cases)
    {
        Session session;
        session.play (c.steps);
        EXPECT_EQ (session.cycleStarts, c.starts) << c.what << ": cycles started at " << list (session.cycleStarts);
    }
}

// A render that starts at the project's beginning and never jumps sounds as
// it did before the grid existed: the same as with no musical position at all.
TEST (HostGrid, StartingAtZeroWithoutJumpsChangesNothing)
{
    const auto render = [] (bool musicalPosition, double bpm)
    {
        Session session;
        return session.play ({ { [=] (host::HostPlayHead& head)
                                 {
                                     head.transport.hasMusicalPosition = musicalPosition;
                                     head.transport.bpm = bpm;
                                 },
                                 0 },
                               playFor (30000),
                               setTempo (bpm * 1.1),
                               playFor (120000) });
    };

    for (const double bpm : { 120.0, 93.0, 171.3 })
    {
        const auto withGrid = render (true, bpm);
        const auto without = render (false, bpm);
        bool same = true;
        for (int ch = 0; ch < 2; ++ch)
            same = same && std::memcmp (withGrid.getReadPointer (ch), without.getReadPointer (ch), sizeof (float) * (size_t) without.getNumSamples()) == 0;
        EXPECT_TRUE (same) << bpm << " BPM: the grid changed a render that starts at 0";
    }
}

// The rounding rules, where they bite. At 32768 Hz and 120 BPM one sample is
// exactly 2^-14 quarter notes, so every position below is exact. A start
// within half a tick of Ardour's rounding (1/3840 of a quarter note, 4.27
// samples) of a boundary is on it; one further off is taken at its word and
// plays dry to the sample nearest the boundary.
TEST (HostGrid, RoundingToTheNearestSample)
{
    constexpr double sampleRate = 32768.0;
    constexpr double quarter = 2.0 / sampleRate; // quarter notes per sample at 120 BPM
    constexpr int cycleLength = 32768;          // "1/2" at 120 BPM

    struct Case
    {
        double samplesBeforeBoundary; // negative: past it
        bool startsNow;
        int dryWait;
    };

    const Case cases[] = {
        { 0.0, true, 0 },    { 0.5, true, 0 },     { -0.5, true, 0 },    { 4.0, true, 0 },      { -4.0, true, 0 },
        { 4.5, false, 5 },   { -4.5, false, cycleLength - 4 }, { 34.2, false, 34 }, { 34.5, false, 35 },
        { 35.5, false, 36 }, { 100.0, false, 100 }, { -40.0, false, cycleLength - 40 },
    };

    for (const auto& c : cases)
    {
        Spindrel<float> engine;
        engine.shape = 50.0f;
        engine.prepare (sampleRate, 1);

        engine.followHostGrid (8.0 - c.samplesBeforeBoundary * quarter, 120.0f, 12000, 16);
        EXPECT_EQ (! engine.isWaitingForTheGrid(), c.startsNow) << c.samplesBeforeBoundary << " samples before the boundary";
        EXPECT_EQ (engine.samplesIntoCycle(), 0);
        EXPECT_EQ (engine.cycleLength(), c.startsNow ? cycleLength : c.dryWait) << c.samplesBeforeBoundary << " samples before the boundary";
    }
}

// A jump is a position more than the host's rounding (here 34.13 samples)
// away from where the last block left off; less is ignored.
TEST (HostGrid, OnlyAJumpBeyondTheHostsRoundingReAligns)
{
    constexpr double sampleRate = 32768.0;
    constexpr double quarter = 2.0 / sampleRate;

    for (const double offBy : { 0.0, 0.5, -0.6, 12.5, -34.0, 34.2, -35.0, 500.0 })
    {
        Spindrel<float> engine;
        engine.shape = 50.0f;
        engine.prepare (sampleRate, 1);
        juce::AudioBuffer<float> work (1, 1000);
        work.clear();

        engine.followHostGrid (0.0, 120.0f, 12000, 1000);
        engine.processPlaying (work, 1, 1000, 120.0f, 12000);
        engine.followHostGrid (1000 * quarter + offBy * quarter, 120.0f, 12000, 1000);

        const bool reAligned = engine.samplesIntoCycle() == 0;
        EXPECT_EQ (reAligned, std::abs (offBy) > 34.14) << "a position " << offBy << " samples off";
    }
}

// The transport memory on its own: a block without a position plays with the
// last one the host gave, moved on by the samples since while playing.
TEST (HostGrid, ABlockWithoutAPositionCarriesTheLastOneForward)
{
    host::HostPlayHead head;
    TransportMemory memory;

    head.transport.hasPosition = false;
    auto t = memory.read (&head, 100, rate);
    EXPECT_TRUE (t.isPlaying) << "before any position, a block plays";
    EXPECT_EQ (t.bpm, 120.0f);
    EXPECT_FALSE (t.hasPosition);

    head.transport = { true, 90.0, true };
    head.ppqPosition = 4.0;
    t = memory.read (&head, 480, rate);
    EXPECT_TRUE (t.hasPosition);
    EXPECT_EQ (t.ppqPosition, 4.0);

    head.transport.hasPosition = false;
    t = memory.read (&head, 480, rate);
    EXPECT_EQ (t.bpm, 90.0f);
    EXPECT_TRUE (t.isPlaying);
    EXPECT_NEAR (t.ppqPosition, 4.0 + 480.0 / rate * 1.5, 1e-12) << "moved on by one block at 90 BPM";
    t = memory.read (&head, 480, rate);
    EXPECT_NEAR (t.ppqPosition, 4.0 + 960.0 / rate * 1.5, 1e-12);

    head.transport = { true, 140.0, false };
    head.ppqPosition = 16.0;
    memory.read (&head, 512, rate);
    head.transport.hasPosition = false;
    t = memory.read (&head, 512, rate);
    EXPECT_FALSE (t.isPlaying) << "a stopped transport stays stopped";
    EXPECT_EQ (t.bpm, 140.0f);
    EXPECT_EQ (t.ppqPosition, 16.0) << "and does not move";

    memory.reset();
    t = memory.read (&head, 512, rate);
    EXPECT_TRUE (t.isPlaying) << "preparation forgets the transport";
    EXPECT_FALSE (t.hasPosition);
}

// A position is used for the grid only with a tempo the engine plays as given
// and a finite position; the tempo rules stay as they were.
TEST (HostGrid, PositionsWithoutAUsableTempoOrValueKeepTheOldRules)
{
    struct Case
    {
        const char* what;
        std::optional<double> bpm;
        double ppq;
        bool hasPosition;
        float bpm32;
    };

    const Case cases[] = {
        { "120 BPM", 120.0, 3.0, true, 120.0f },
        { "no tempo", {}, 3.0, false, 120.0f },
        { "5 BPM (held at 20)", 5.0, 3.0, false, 20.0f },
        { "2000 BPM (held at 999)", 2000.0, 3.0, false, 999.0f },
        { "NaN position", 120.0, std::nan (""), false, 120.0f },
        { "infinite position", 120.0, HUGE_VAL, false, 120.0f },
    };

    for (const auto& c : cases)
    {
        host::HostPlayHead head;
        head.transport = { true, c.bpm, true };
        head.ppqPosition = c.ppq;
        TransportMemory memory;
        const auto t = memory.read (&head, 64, rate);
        EXPECT_EQ (t.hasPosition, c.hasPosition) << c.what;
        EXPECT_EQ (t.bpm, c.bpm32) << c.what;
    }
}

// A tempo step at any sample of the host's block (an LV2 host's tempo-map
// point) puts the next block's position between "the whole block at the old
// tempo" and "the whole block at the new one": no jump, whatever the step.
// A position beyond that stretch by more than the host's rounding (34.13
// samples at 32768 Hz and 120 BPM; 1/480 of a quarter note) still is one.
// Before, only the two ends and their mean counted, and a step part-way
// through the block re-aligned the engine and played the rest of the cycle dry.
TEST (HostGrid, ATempoStepInsideTheHostsBlockIsNoJump)
{
    constexpr double sampleRate = 32768.0;
    constexpr int block = 1000;
    const auto quartersPerSample = [] (double bpm) { return bpm / 60.0 / sampleRate; };

    struct Case
    {
        double from, to;
        int stepAt;           // samples into the block
        double beyond;        // samples at the new tempo past the stretch
        bool jumps;
    };

    const std::pair<double, double> steps[] = { { 120.0, 121.0 }, { 121.0, 120.0 }, { 120.0, 135.0 },
                                                { 135.0, 120.0 }, { 120.0, 320.0 }, { 320.0, 120.0 } };
    std::vector<Case> cases;
    for (const auto& [from, to] : steps)
        for (const int stepAt : { 1, block / 2, block - 1 })
            cases.push_back ({ from, to, stepAt, 0.0, false });

    for (const double beyond : { -80.0, 80.0 })
        cases.push_back ({ 120.0, 320.0, block / 2, beyond, true });

    for (const auto& c : cases)
    {
        Spindrel<float> engine;
        engine.prepare (sampleRate, 1);
        juce::AudioBuffer<float> work (1, block);
        work.clear();

        engine.followHostGrid (0.0, c.from, (int) (c.from * 100.0), block);
        engine.processPlaying (work, 1, block, c.from, (int) (c.from * 100.0));
        const auto running = engine.samplesIntoCycle();

        const double stretchEdge = c.beyond < 0.0 ? std::min (c.from, c.to) : std::max (c.from, c.to);
        const double edge = (c.beyond == 0.0 ? c.stepAt * quartersPerSample (c.from) + (block - c.stepAt) * quartersPerSample (c.to)
                                                   : block * quartersPerSample (stretchEdge));
        engine.followHostGrid (edge + c.beyond * quartersPerSample (120.0), c.to, (int) (c.to * 100.0), block);

        const bool reAligned = engine.samplesIntoCycle() != running; // a re-alignment starts a cycle (or its dry remainder) anew
        EXPECT_EQ (reAligned, c.jumps) << c.from << " -> " << c.to << " BPM, " << c.stepAt << " samples into the block, "
                                       << c.beyond << " samples past the stretch";
    }
}

// A playing block without a usable musical position (a VST3 host dropping the
// flag for a block, an LV2 barBeat rounded up to the bar's length, a tempo a
// hair outside 20-999 BPM) leaves the timeline running on by itself, and the
// next position, which agrees with it, is no jump. Property: the session
// sounds bit for bit like the same one with a position in every block.
// Before, that block's answer replaced the host's last position, the next
// block was taken for a locate, and the rest of the running cycle played dry.
TEST (HostGrid, APlayingBlockWithoutAPositionIsNoJump)
{
    struct Case
    {
        const char* what;
        double bpm;
        std::function<void (host::HostPlayHead&)> glitch;
        int blocks;
    };

    const Case cases[] = {
        { "no musical position for a block", 120.0, [] (host::HostPlayHead& h) { h.transport.hasMusicalPosition = false; }, 1 },
        { "no musical position for five blocks", 93.0, [] (host::HostPlayHead& h) { h.transport.hasMusicalPosition = false; }, 5 },
        { "999.4 BPM for a block of a song at 999", 999.0, [] (host::HostPlayHead& h) { h.transport.bpm = 999.4; }, 1 },
        { "19.99 BPM for a block of a song at 20", 20.0, [] (host::HostPlayHead& h) { h.transport.bpm = 19.99; }, 1 },
    };

    for (const auto& c : cases)
    {
        // Mid-gesture: a tenth of the way through the second cycle.
        const int intoSong = (int) (2.1 * 60.0 / c.bpm * rate) / blockSize * blockSize;
        const Step restore { [bpm = c.bpm] (host::HostPlayHead& h)
                             {
                                 h.transport.hasMusicalPosition = true;
                                 h.transport.bpm = bpm;
                             },
                             0 };

        Session withGlitch, steady;
        const auto glitched = withGlitch.play ({ from (0.0, c.bpm), playFor (intoSong), { c.glitch, 0 }, playFor (c.blocks * blockSize),
                                                 restore, playFor (intoSong) });
        const auto reference = steady.play ({ from (0.0, c.bpm), playFor (2 * intoSong + c.blocks * blockSize) });

        bool same = true;
        for (int ch = 0; ch < 2; ++ch)
            same = same && std::memcmp (glitched.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * (size_t) reference.getNumSamples()) == 0;
        EXPECT_TRUE (same) << c.what << ": the session differs from the one with a position in every block (cycles started at "
                           << list (withGlitch.cycleStarts) << "against " << list (steady.cycleStarts) << ")";
    }
}

// Ardour's VST3 host: the musical position rounded to its tick (1/1920 of a
// quarter note, 12.5 samples here), the sample position exact. The cycles
// start where the exact position puts them: from a roll that starts off the
// tick, and from a pre-roll before the song's start whose sample positions
// JUCE's VST3 wrapper reports as 0, once the first exact position arrives (at
// the song's start where a block starts there, as Ardour's do; a cycle
// already started by then keeps its start and ends on the grid).
TEST (HostGrid, AHostThatRoundsItsPositionButNotItsSamplesIsPlacedOnTheSample)
{
    const auto fromSample = [] (juce::int64 sample, bool negativeAsZero)
    {
        return Step { [=] (host::HostPlayHead& head)
                      {
                          head.ticksPerQuarterNote = 1920.0;
                          head.reportsNegativeTimeAsZero = negativeAsZero;
                          head.timeInSamples = sample;
                          head.ppqPosition = (double) sample * 2.0 / rate;
                          head.transport = { true, 120.0, true };
                      },
                      0 };
    };

    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<juce::int64> starts;
    };

    const Case cases[] = {
        { "from sample 123968 (5.5 samples past a tick), dry to the boundary at 144000",
          { fromSample (123968, true), playFor (120000) }, { 20032, 20032 + cycle, 20032 + 2 * cycle } },
        { "a pre-roll from sample -2048, reported as 0 until the song's start",
          { fromSample (-2048, true), playFor (120000) }, { 2048, 2048 + cycle, 2048 + 2 * cycle } },
        { "the same pre-roll with its negative sample positions given",
          { fromSample (-2048, false), playFor (120000) }, { 2048, 2048 + cycle, 2048 + 2 * cycle } },
        { "a pre-roll from sample -2032, reported as 0 until the block after the song's start (at 32)",
          { fromSample (-2032, true), playFor (120000) }, { 2038, 2032 + cycle, 2032 + 2 * cycle } },
    };

    for (const auto& c : cases)
    {
        Session session;
        session.play (c.steps);
        EXPECT_EQ (session.cycleStarts, c.starts) << c.what << ": cycles started at " << list (session.cycleStarts);
    }
}

// A tempo step can only lie inside the block the host's last position came
// with: blocks without a position after it ran on at that tempo. So after a
// second without positions, a locate one quarter note ahead at a doubled
// tempo is a locate (a range that grew with the gap, 2 quarter notes wide
// here, took it for a tempo step and played on off the grid), while the same
// step inside the last block, right after a position, still is no jump.
TEST (HostGrid, ATempoStepIsLookedForOnlyInTheLastPositionsBlock)
{
    constexpr double sampleRate = 48000.0;
    constexpr int block = 1024;
    const auto quartersPerSample = [] (double bpm) { return bpm / 60.0 / sampleRate; };

    for (const int blocksWithoutPosition : { 0, 47 })
    {
        Spindrel<float> engine;
        engine.prepare (sampleRate, 1);
        juce::AudioBuffer<float> work (1, block);
        work.clear();

        engine.followHostGrid (0.0, 120.0, 12000, block);
        engine.processPlaying (work, 1, block, 120.0, 12000);
        for (int b = 0; b < blocksWithoutPosition; ++b)
            engine.processPlaying (work, 1, block, 120.0, 12000);

        const int played = block * (1 + blocksWithoutPosition);
        const double timeline = played * quartersPerSample (120.0);
        const double next = blocksWithoutPosition == 0 ? timeline + block * (quartersPerSample (240.0) - quartersPerSample (120.0)) * 0.5
                                                       : timeline + 1.0;
        const auto running = engine.samplesIntoCycle();
        engine.followHostGrid (next, 240.0, 24000, block);

        const bool reAligned = engine.samplesIntoCycle() != running;
        EXPECT_EQ (reAligned, blocksWithoutPosition > 0)
            << blocksWithoutPosition << " blocks without a position, then a position " << next - timeline
            << " quarter notes past the timeline at twice the tempo";
    }
}
