// The built LV2 bundle, run by our own lilv host, given the transport the way
// each LV2 host writes its time:Position objects: which keys, which atom types,
// and in which runs. Whatever the host's habit, the plug-in must hear the
// musical position LV2 defines, and so sound exactly like the processor driven
// in this process by a play head that reports that position as quarter notes.

#include "Lv2Instance.h"

#include "HostDriver.h"
#include "PluginProcessor.h"
#include "RenderToolFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using lv2host::Double;
using lv2host::Float;
using lv2host::Int;
using lv2host::Long;
using lv2host::PositionObject;

// Where the host's transport is at one sample.
struct Moment
{
    bool playing = true;
    double bpm = 120.0;
    double ppq = 0.0; // quarter notes since the project start
    float beatsPerBar = 4.0f;
    int beatUnit = 4;
    int64_t frame = 0;

    double barLengthInQuarters() const { return beatsPerBar * 4.0 / beatUnit; }
    int64_t bar() const { return (int64_t) std::floor (ppq / barLengthInQuarters() + 1.0e-9); }
    float barBeat() const { return (float) ((ppq - (double) bar() * barLengthInQuarters()) * beatUnit / 4.0); }

    // Quarter notes, as LV2 defines them, from the bar and barBeat a host writes (barBeat as a float).
    double ppqFromBarAndBarBeat() const { return ((double) bar() * beatsPerBar + (double) barBeat()) * 4.0 / beatUnit; }

    void moveOn (int numSamples)
    {
        if (playing)
        {
            ppq += (double) numSamples / sampleRate * bpm / 60.0;
            frame += numSamples;
        }
    }
};

// One run() of a session: its length, the transport at its first sample, and
// what the host knows happened there.
struct HostRun
{
    int numSamples = 0;
    Moment at;
    bool jumped = false;                   // a locate or a loop wrap brought the transport here
    std::optional<int> tempoPointOffset;   // a tempo-map point inside the run
    Moment atTempoPoint;                   // the transport there, with the new tempo
};

// Builds a session run by run, moving the transport on as a host does.
class Session
{
public:
    explicit Session (Moment start) : now (start) {}

    Session& play (double seconds)
    {
        for (auto left = (int) std::lround (seconds * sampleRate); left > 0;)
        {
            const int n = std::min (left, blockSize);
            add (n);
            left -= n;
        }
        return *this;
    }

    Session& setPlaying (bool shouldPlay) { now.playing = shouldPlay; return *this; }
    Session& setTempo (double bpm) { now.bpm = bpm; return *this; }
    Session& locate (double ppq) { now.ppq = ppq; now.frame = (int64_t) std::llround (ppq * 60.0 / now.bpm * sampleRate); pendingJump = true; return *this; }

    // A loop wrap as hosts run it: the cycle is split at the loop's end, and
    // the rest of it is a run of its own starting at the loop's start.
    Session& loopWrapAfter (int samples, double loopStartPpq)
    {
        add (samples);
        locate (loopStartPpq);
        add (blockSize - samples);
        return *this;
    }

    // A tempo-map point part-way through a run.
    Session& tempoPointAfter (int samples, double newBpm)
    {
        HostRun run;
        run.numSamples = blockSize;
        run.at = now;
        run.jumped = std::exchange (pendingJump, false);
        now.moveOn (samples);
        now.bpm = newBpm;
        run.tempoPointOffset = samples;
        run.atTempoPoint = now;
        now.moveOn (blockSize - samples);
        runs.push_back (run);
        return *this;
    }

    const std::vector<HostRun>& allRuns() const { return runs; }
    int64_t length() const
    {
        int64_t total = 0;
        for (const auto& r : runs)
            total += r.numSamples;
        return total;
    }

private:
    void add (int n)
    {
        HostRun run;
        run.numSamples = n;
        run.at = now;
        run.jumped = std::exchange (pendingJump, false);
        runs.push_back (run);
        now.moveOn (n);
    }

    Moment now;
    bool pendingJump = false;
    std::vector<HostRun> runs;
};

// What a wrapper that reads time:Position as LV2 defines it makes of one object.
struct Reading
{
    bool playing = false;
    std::optional<double> bpm;
    std::optional<double> ppq;
};

struct Sent
{
    PositionObject object;
    Reading reading;
};

// The keys Ardour and jalv (with JACK's bar and beat) write, types included.
std::vector<std::pair<std::string, lv2host::AtomValue>> barBeatKeys (const Moment& m)
{
    return { { "frame", Long { m.frame } },
             { "speed", Float { m.playing ? 1.0f : 0.0f } },
             { "bar", Long { m.bar() } },
             { "barBeat", Float { m.barBeat() } },
             { "beatUnit", Int { m.beatUnit } },
             { "beatsPerBar", Float { m.beatsPerBar } },
             { "beatsPerMinute", Float { (float) m.bpm } } };
}

Reading definedReading (const Moment& m) { return { m.playing, (double) (float) m.bpm, m.ppqFromBarAndBarBeat() }; }

// A host: what it sends in one run, given that run and what it sent last.
struct HostHabit
{
    const char* name;
    std::function<std::vector<Sent> (const HostRun&, const std::optional<Moment>& lastSent)> objectsFor;
};

bool changed (const HostRun& run, const std::optional<Moment>& last)
{
    return ! last.has_value() || run.jumped || last->playing != run.at.playing || last->bpm != run.at.bpm
           || last->beatsPerBar != run.at.beatsPerBar || last->beatUnit != run.at.beatUnit;
}

const HostHabit ardour { "Ardour: bar and barBeat, no time:beat; at a run's start only when something changed, "
                         "and at tempo-map points inside a run",
                         [] (const HostRun& run, const std::optional<Moment>& last)
                         {
                             std::vector<Sent> sent;
                             if (changed (run, last))
                                 sent.push_back ({ { 0, barBeatKeys (run.at) }, definedReading (run.at) });
                             if (run.tempoPointOffset)
                                 sent.push_back ({ { *run.tempoPointOffset, barBeatKeys (run.atTempoPoint) },
                                                   definedReading (run.atTempoPoint) });
                             return sent;
                         } };

const HostHabit jalvWithBbt { "jalv under JACK with a timebase master: bar and barBeat when rolling, frame or tempo changed",
                              [] (const HostRun& run, const std::optional<Moment>& last)
                              {
                                  std::vector<Sent> sent;
                                  if (changed (run, last))
                                      sent.push_back ({ { 0, barBeatKeys (run.at) }, definedReading (run.at) });
                                  return sent;
                              } };

const HostHabit jalvWithoutBbt { "jalv under JACK without bar and beat: frame and speed only",
                                 [] (const HostRun& run, const std::optional<Moment>& last)
                                 {
                                     std::vector<Sent> sent;
                                     if (changed (run, last))
                                         sent.push_back ({ { 0, { { "frame", Long { run.at.frame } },
                                                                  { "speed", Float { run.at.playing ? 1.0f : 0.0f } } } },
                                                           { run.at.playing, std::nullopt, std::nullopt } });
                                     return sent;
                                 } };

const HostHabit carla { "Carla: bar, barBeat and the whole beat inside the bar as time:beat, every run while rolling",
                        [] (const HostRun& run, const std::optional<Moment>& last)
                        {
                            std::vector<Sent> sent;
                            if (run.at.playing || changed (run, last))
                            {
                                auto keys = barBeatKeys (run.at);
                                keys.push_back ({ "beat", Double { std::floor ((double) run.at.barBeat()) } });
                                sent.push_back ({ { 0, keys }, definedReading (run.at) });
                            }
                            return sent;
                        } };

// JUCE's hosting writes barBeat and time:beat in quarter notes, where LV2 counts
// beats of beatUnit: the same in 4/4, not in 6/8, where the position LV2's
// definition gives (and the wrapper reads) is not the host's.
const HostHabit juceHosting { "JUCE's own LV2 hosting: bar, barBeat and quarter notes as time:beat, every run",
                              [] (const HostRun& run, const std::optional<Moment>&)
                              {
                                  const auto& m = run.at;
                                  const auto barStart = (double) m.bar() * m.barLengthInQuarters();
                                  const auto barBeat = (float) (m.ppq - barStart);
                                  Reading reading { m.playing, (double) (float) m.bpm,
                                                    ((double) m.bar() * m.beatsPerBar + (double) barBeat) * 4.0 / m.beatUnit };
                                  return std::vector<Sent> { { { 0, { { "speed", Float { m.playing ? 1.0f : 0.0f } },
                                                                      { "frame", Long { m.frame } },
                                                                      { "bar", Long { m.bar() } },
                                                                      { "barBeat", Float { barBeat } },
                                                                      { "beat", Double { m.ppq } },
                                                                      { "beatUnit", Int { m.beatUnit } },
                                                                      { "beatsPerBar", Float { m.beatsPerBar } },
                                                                      { "beatsPerMinute", Float { (float) m.bpm } } } },
                                                               reading } };
                              } };

// Qtractor 0.9.31 (src/qtractorAudioEngine.cpp, updateTimeInfo, and
// src/qtractorLv2Plugin.cpp, updateTime): at each block's first frame it works
// out bar (sent from 0), the whole beat inside the bar (sent from 1 as
// time:beat) and the beats before the bar (sent as barBeat), and sends an
// object at frame 0 of the block when any of those, the tempo, the meter or
// the play state changed: so once per beat, at the first block that starts in
// it. Its frame is that first frame, passed through a float.
struct QtractorCount
{
    int64_t bar = 0;
    int beatInBar = 0; // from 0
    int64_t frame = 0;

    explicit QtractorCount (const Moment& m)
        : bar (m.bar()),
          beatInBar ((int) std::floor ((m.ppq - (double) m.bar() * m.barLengthInQuarters()) * m.beatUnit / 4.0 + 1.0e-9)),
          frame ((int64_t) (float) m.frame)
    {
    }

    bool operator!= (const QtractorCount& other) const { return bar != other.bar || beatInBar != other.beatInBar; }
};

PositionObject qtractorObject (const Moment& m)
{
    const QtractorCount count (m);
    return { 0, { { "frame", Long { count.frame } },
                  { "speed", Float { m.playing ? 1.0f : 0.0f } },
                  { "bar", Long { count.bar } },
                  { "beat", Double { (double) count.beatInBar + 1.0 } },
                  { "barBeat", Float { (float) ((double) count.bar * m.beatsPerBar) } },
                  { "beatUnit", Int { m.beatUnit } },
                  { "beatsPerBar", Float { m.beatsPerBar } },
                  { "beatsPerMinute", Float { (float) m.bpm } } } };
}

bool qtractorSends (const Moment& m, const std::optional<Moment>& last)
{
    return ! last.has_value() || last->playing != m.playing || last->bpm != m.bpm || last->beatsPerBar != m.beatsPerBar
           || last->beatUnit != m.beatUnit || QtractorCount (*last) != QtractorCount (m);
}

// How the wrapper places Qtractor's objects: the beat named, and within it,
// the first that lies in that beat (give or take 1/64 of it) of the last
// object's position moved on by the frames since at its tempo, the frame at
// this object's tempo from frame 0, and the beat's start.
class QtractorReader
{
public:
    double read (const Moment& m)
    {
        const QtractorCount count (m);
        const double beatLength = 4.0 / m.beatUnit;
        const double beatStart = ((double) count.bar * m.beatsPerBar + count.beatInBar) * beatLength;
        const auto fits = [&] (double ppq) { return ppq >= beatStart - beatLength / 64.0 && ppq < beatStart + beatLength * (1.0 + 1.0 / 64.0); };
        const double quartersPerSample = (double) (float) m.bpm / 60.0 / sampleRate;

        double ppq = beatStart;
        if (last && fits (last->ppq + (double) (count.frame - last->frame) * last->quartersPerSample))
            ppq = last->ppq + (double) (count.frame - last->frame) * last->quartersPerSample;
        else if (fits ((double) count.frame * quartersPerSample))
            ppq = (double) count.frame * quartersPerSample;

        last = Last { ppq, count.frame, quartersPerSample };
        return ppq;
    }

private:
    struct Last { double ppq; int64_t frame; double quartersPerSample; };
    std::optional<Last> last;
};

const HostHabit qtractor { "Qtractor 0.9.31: bar from 0, barBeat the beats before the bar, time:beat from 1 inside the bar; "
                           "at the first run in each new beat, and when tempo, meter or play state change",
                           [reader = std::make_shared<QtractorReader>()] (const HostRun& run, const std::optional<Moment>& last)
                           {
                               if (! last)
                                   *reader = {}; // a new session

                               std::vector<Sent> sent;
                               if (qtractorSends (run.at, last))
                                   sent.push_back ({ qtractorObject (run.at), { run.at.playing, (double) (float) run.at.bpm, reader->read (run.at) } });
                               return sent;
                           } };

// Moves a reading on to a later sample at its own tempo, as the wrapper does
// with an object that arrived part-way through a run.
Reading movedOn (Reading reading, int numSamples)
{
    if (reading.playing && reading.ppq && reading.bpm)
        reading.ppq = *reading.ppq + (double) numSamples / sampleRate * *reading.bpm / 60.0;
    return reading;
}

struct Rendered
{
    juce::AudioBuffer<float> lv2, reference;
};

// The session through the LV2 bundle with the host's objects, and through the
// processor in this process with a play head that reports, at the runs where
// the LV2 plug-in gets a position, the reading LV2's definition gives (and
// nothing at the others, where both carry the last position on).
Rendered renderSession (const Session& session, const HostHabit& host, const juce::AudioBuffer<float>& input)
{
    Rendered out { juce::AudioBuffer<float> (2, (int) session.length()), juce::AudioBuffer<float> (input) };

    lv2host::Lv2Instance plugin (SPINDREL_LV2_BUNDLE, SPINDREL_LV2_URI, sampleRate, blockSize);
    host::HostDriver reference;
    reference.instantiate();
    EXPECT_TRUE (reference.setChannels (2));
    reference.prepare (sampleRate, blockSize);
    auto& head = reference.playHead();

    std::optional<Moment> lastSent;
    std::optional<Reading> carriedOver;
    int start = 0;

    for (const auto& run : session.allRuns())
    {
        const auto sent = host.objectsFor (run, lastSent);
        std::vector<PositionObject> objects;
        std::optional<Reading> atStart = std::exchange (carriedOver, std::nullopt);

        for (const auto& s : sent)
        {
            objects.push_back (s.object);
            if (s.object.frameOffset == 0)
                atStart = s.reading;
            else
                carriedOver = movedOn (s.reading, run.numSamples - (int) s.object.frameOffset);
            lastSent = s.object.frameOffset == 0 ? run.at : run.atTempoPoint;
        }

        plugin.run ({ input.getReadPointer (0, start), input.getReadPointer (1, start) },
                    { out.lv2.getWritePointer (0, start), out.lv2.getWritePointer (1, start) }, run.numSamples, objects);

        head.transport.hasPosition = atStart.has_value();
        if (atStart)
        {
            head.transport.isPlaying = atStart->playing;
            head.transport.bpm = atStart->bpm;
            head.transport.hasMusicalPosition = atStart->ppq.has_value();
            head.ppqPosition = atStart->ppq.value_or (0.0);
        }

        juce::AudioBuffer<float> block (out.reference.getArrayOfWritePointers(), 2, start, run.numSamples);
        reference.process (block);
        start += run.numSamples;
    }

    return out;
}

::testing::AssertionResult bitIdentical (const juce::AudioBuffer<float>& lv2, const juce::AudioBuffer<float>& reference)
{
    const auto at = firstDifference (lv2, reference);
    if (at < 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "the LV2 plug-in's output first differs from the processor's at sample " << at
                                         << " (" << (double) at / sampleRate << " s)";
}

// Sessions a producer plays, each from the middle of a song.
struct SessionCase
{
    const char* what;
    std::function<Session()> make;
};

const SessionCase sessions[] = {
    { "rolling from bar 2 beat 2 at 120 BPM",
      [] { return Session ({ true, 120.0, 5.0 }).play (4.0); } },
    { "stopped, then rolling; a locate, a tempo change, a loop wrap and a tempo-map point inside a run",
      []
      {
          Session s ({ false, 120.0, 17.5 });
          s.play (0.2).setPlaying (true).play (1.3);
          s.locate (34.25).play (1.1);
          s.setTempo (96.0).play (1.2);
          s.loopWrapAfter (200, 18.0).play (1.0);
          s.tempoPointAfter (300, 137.5).play (1.5);
          return s;
      } },
    { "6/8 from bar 4 beat 3.5 at 90 BPM, with a locate",
      []
      {
          Session s ({ true, 90.0, 10.25, 6.0f, 8 });
          s.play (1.7).locate (22.75).play (1.5);
          return s;
      } },
};
} // namespace

// Property: for each host's habit and each session, the LV2 bundle's output
// equals the processor's bit for bit when the processor's play head gives the
// position LV2's definition makes of the host's objects: (bar x beatsPerBar +
// barBeat) x 4 / beatUnit quarter notes; Qtractor's count as the beat it
// names, placed within it by its frame; no musical position from an object
// that has no bar and beat (jalv without a timebase master); an object inside
// a run moved on to the next run's start. Before the wrapper read bar and barBeat, Ardour, jalv and
// Carla sessions differed from their first realigned cycle on.
TEST (Lv2Transport, EachHostsPositionObjectsPutTheCyclesWhereTheProcessorPutsThem)
{
    const auto input = makeTestSignal (2, (int) (12 * sampleRate), sampleRate);

    for (const auto* host : { &ardour, &jalvWithBbt, &jalvWithoutBbt, &carla, &juceHosting, &qtractor })
        for (const auto& c : sessions)
        {
            SCOPED_TRACE (std::string (host->name) + "; " + c.what);
            const auto session = c.make();
            ASSERT_LE (session.length(), input.getNumSamples());

            juce::AudioBuffer<float> in (2, (int) session.length());
            for (int ch = 0; ch < 2; ++ch)
                in.copyFrom (ch, 0, input, ch, 0, in.getNumSamples());

            const auto rendered = renderSession (session, *host, in);
            ASSERT_GE (firstDifference (rendered.reference, in), 0) << "the processor left the input untouched";
            EXPECT_TRUE (bitIdentical (rendered.lv2, rendered.reference));
        }
}

// Property: objects that say less than a full position, or something that
// cannot be a position, are read as documented: time:beat x 4 / beatUnit
// where bar or barBeat is missing, 4/4 where the meter is missing, and no
// musical position (tempo and play state only) where a value is not finite or
// the meter is not above zero; Qtractor's count (barBeat bar x beatsPerBar, a
// whole time:beat from 1 to beatsPerBar) as the beat named, placed by the
// frame when the frame lies in it, else at its start. Each object comes once, at the start of a
// session rolling from 9.5 quarter notes at 120 BPM (bar 2, barBeat 1.5).
TEST (Lv2Transport, ObjectsWithoutAFullPositionAreReadAsDocumented)
{
    using Keys = std::vector<std::pair<std::string, lv2host::AtomValue>>;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Keys rolling { { "speed", Float { 1.0f } }, { "beatsPerMinute", Float { 120.0f } } };

    struct Case { const char* what; Keys keys; std::optional<double> ppq; };
    const Case cases[] = {
        { "time:beat alone, 4/4", { { "beat", Double { 9.5 } }, { "beatUnit", Int { 4 } }, { "beatsPerBar", Float { 4.0f } } }, 9.5 },
        { "time:beat alone, 6/8 (beats of an eighth)", { { "beat", Double { 19.0 } }, { "beatUnit", Int { 8 } }, { "beatsPerBar", Float { 6.0f } } }, 9.5 },
        { "time:beat alone, no meter", { { "beat", Double { 9.5 } } }, 9.5 },
        { "bar and barBeat, no meter: 4/4", { { "bar", Long { 2 } }, { "barBeat", Float { 1.5f } } }, 9.5 },
        { "bar without barBeat: time:beat", { { "bar", Long { 7 } }, { "beat", Double { 9.5 } } }, 9.5 },
        { "barBeat without bar: time:beat", { { "barBeat", Float { 3.0f } }, { "beat", Double { 9.5 } } }, 9.5 },
        { "barBeat not finite", { { "bar", Long { 2 } }, { "barBeat", Float { nan } }, { "beat", Double { 9.5 } } }, std::nullopt },
        { "time:beat not finite", { { "beat", Double { (double) nan } } }, std::nullopt },
        { "beatsPerBar not finite", { { "bar", Long { 2 } }, { "barBeat", Float { 1.5f } }, { "beatsPerBar", Float { nan } } }, std::nullopt },
        { "beatsPerBar 0", { { "bar", Long { 2 } }, { "barBeat", Float { 1.5f } }, { "beatsPerBar", Float { 0.0f } } }, std::nullopt },
        { "beatUnit 0", { { "beat", Double { 9.5 } }, { "beatUnit", Int { 0 } } }, std::nullopt },
        { "barBeat past the bar's end", { { "bar", Long { 2 } }, { "barBeat", Float { 5.5f } }, { "beat", Double { 1.0 } } }, std::nullopt },
        { "barBeat below 0", { { "bar", Long { 2 } }, { "barBeat", Float { -0.5f } } }, std::nullopt },
        { "Qtractor's count, its frame inside the beat named", { { "bar", Long { 2 } }, { "barBeat", Float { 8.0f } }, { "beat", Double { 2.0 } }, { "frame", Long { 228000 } } }, 9.5 },
        { "Qtractor's count, its frame outside the beat named: the beat's start", { { "bar", Long { 2 } }, { "barBeat", Float { 8.0f } }, { "beat", Double { 2.0 } }, { "frame", Long { 0 } } }, 9.0 },
        { "Qtractor's count without a frame: the beat's start", { { "bar", Long { 2 } }, { "barBeat", Float { 8.0f } }, { "beat", Double { 2.0 } } }, 9.0 },
        { "barBeat bar x 4, time:beat past the meter", { { "bar", Long { 2 } }, { "barBeat", Float { 8.0f } }, { "beat", Double { 5.0 } } }, std::nullopt },
        { "barBeat bar x 4, time:beat not whole", { { "bar", Long { 2 } }, { "barBeat", Float { 8.0f } }, { "beat", Double { 2.5 } } }, std::nullopt },
    };

    const auto session = Session ({ true, 120.0, 9.5 }).play (2.0);
    const auto input = makeTestSignal (2, (int) session.length(), sampleRate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto keys = rolling;
        keys.insert (keys.end(), c.keys.begin(), c.keys.end());
        const HostHabit once { c.what, [&] (const HostRun&, const std::optional<Moment>& last)
                               {
                                   return last ? std::vector<Sent> {}
                                               : std::vector<Sent> { { { 0, keys }, { true, 120.0, c.ppq } } };
                               } };
        const auto rendered = renderSession (session, once, input);
        EXPECT_TRUE (bitIdentical (rendered.lv2, rendered.reference));
    }
}

class Lv2Export : public RenderToolFixture {};

// Property: an export that starts mid-song, with the host sending one object
// at its first sample as Ardour does (bar 1 and barBeat 1: the second bar's
// second beat), sounds like spindrel-render --start 2:2 on the same file, bit
// for bit, at 512- and 1024-sample runs.
TEST_F (Lv2Export, FromMidSongEqualsTheRendererWithStart)
{
    const auto input = makeTestSignal (2, (int) (5 * sampleRate), sampleRate);
    writeFloatWav (file ("in.wav"), input, sampleRate);

    const auto run = runTool ({ "in.wav", "-o", "rendered.wav", "--bpm", "120", "--start", "2:2", "--bits", "32f" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    ReadAudio rendered;
    ASSERT_TRUE (readWav (file ("rendered.wav"), rendered));

    for (const int runLength : { 512, 1024 })
    {
        SCOPED_TRACE ("runs of " + std::to_string (runLength));
        lv2host::Lv2Instance plugin (SPINDREL_LV2_BUNDLE, SPINDREL_LV2_URI, sampleRate, runLength);
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        const Moment start { true, 120.0, 5.0 };
        for (int at = 0; at < input.getNumSamples(); at += runLength)
        {
            const int n = std::min (runLength, input.getNumSamples() - at);
            std::vector<PositionObject> objects;
            if (at == 0)
                objects.push_back ({ 0, barBeatKeys (start) });
            plugin.run ({ input.getReadPointer (0, at), input.getReadPointer (1, at) },
                        { output.getWritePointer (0, at), output.getWritePointer (1, at) }, n, objects);
        }

        EXPECT_TRUE (bitIdentical (output, rendered.audio));
    }
}

namespace
{
// A tempo-map point at one sample inside a host's block, in a session that
// rolls from the project start at the first tempo. Ardour sends the start's
// object and one at the point; the plug-in hears of the point at the next
// block's first sample ("known"), where the host's position has run on at the
// new tempo for the rest of the block.
struct TempoPoint
{
    double from = 120.0, to = 120.0;
    int blockSize = 512;
    int64_t at = 0;    // the point's sample
    int64_t known = 0; // the first sample of the block after it
    double runningEnd = 0.0; // the running cycle's end on the host's timeline ("1/2": 2 quarter notes)
    int64_t length = 0;

    double quartersPerSample (double bpm) const { return bpm / 60.0 / sampleRate; }
    double hostPpqAtKnown() const { return (double) at * quartersPerSample (from) + (double) (known - at) * quartersPerSample (to); }

    // Where the host's grid line `ppq` after the point falls, in samples (not rounded).
    double hostSampleOf (double ppq) const { return (double) known + (ppq - hostPpqAtKnown()) / quartersPerSample (to); }

    // Whether the plug-in keeps its own timeline (the renderer's) at the block
    // after the point: the host's position differs from it by no more than the
    // host's rounding, 1/480 of a quarter note, which is no reason to move.
    bool timelineKept() const
    {
        return std::abs (hostPpqAtKnown() - (double) known * quartersPerSample (from)) <= std::max (0.5 * quartersPerSample (to), 1.0 / 480.0);
    }

    // The same for the renderer, which hears the tempo from the block after the point.
    double rendererSampleOf (double ppq) const
    {
        return (double) known + (ppq - (double) known * quartersPerSample (from)) / quartersPerSample (to);
    }
};

// Puts the point at `offset` in the block before the first block end that
// lands inside a gesture (the first 1/16 of a cycle, the default speed, while
// it is heard), so that the plug-in learns of the point while a gesture runs.
TempoPoint placeTempoPoint (double from, double to, int blockSize, int offset)
{
    TempoPoint p { from, to, blockSize };
    const double perQuarter = sampleRate * 60.0 / from;

    for (int cycle = 1; cycle < 400; ++cycle)
    {
        const auto boundary = (int64_t) std::floor (2.0 * cycle * perQuarter + 0.5);
        const auto end = (boundary / blockSize + 1) * blockSize;

        if (end - boundary >= 1 && (double) (end - boundary) < 0.25 * perQuarter - 1.0)
        {
            p.known = end;
            p.at = end - blockSize + offset;
            p.runningEnd = 2.0 * (cycle + 1);
            const auto cycleAfter = 2.0 * sampleRate * 60.0 / to;
            p.length = (end + (int64_t) (3.0 * cycleAfter) + 2 * (int64_t) blockSize) / blockSize * blockSize;
            return p;
        }
    }

    ADD_FAILURE() << "no block end inside a gesture";
    return p;
}

juce::String secondsText (int64_t sample) { return juce::String ((double) sample / sampleRate, 9); }
} // namespace

class Lv2TempoPoint : public RenderToolFixture {};

// Property: a tempo-map point at any sample inside an LV2 host's block is no
// locate. The gesture running when the plug-in hears of it (at the next
// block's start) plays on exactly as spindrel-render's with the same tempo
// map (which hears each step from the first block starting at or after it):
// bit for bit up to the earlier of the two ends of the running cycle. The
// ends differ, and so do the later cycles: the host's position has run at
// the new tempo since the point, the renderer's since the block's end, so the
// host's grid lies (block end - point) x (1 - old / new tempo) samples
// earlier, and the plug-in follows the host. From the next cycle on, the
// bundle sounds bit for bit like the processor given the host's positions,
// whose cycles start on the sample nearest each grid line of the host's new
// tempo, within one sample (Ardour writes barBeat as a 32-bit float). Where
// the host's position lies within its rounding (1/480 of a quarter note) of
// the plug-in's own timeline, the plug-in keeps that timeline, as it does
// with every host's rounding, and its cycles are the renderer's.
// Before, a point the position check took for neither a step at the block's
// start nor a ramp through it re-aligned the engine, and the rest of the
// running cycle played dry.
TEST_F (Lv2TempoPoint, IsNoLocateAndTheGridFollowsTheHostsNewTempo)
{
    const std::pair<double, double> steps[] = { { 120.0, 121.0 }, { 121.0, 120.0 }, { 120.0, 135.0 }, { 135.0, 120.0 },
                                                { 120.0, 180.0 }, { 180.0, 120.0 }, { 120.0, 320.0 }, { 320.0, 120.0 } };

    // One case; a failed ASSERT ends that case only.
    const auto check = [this] (int n, int offset, double from, double to)
            {
                const auto p = placeTempoPoint (from, to, n, offset);
                SCOPED_TRACE ("blocks of " + std::to_string (n) + ", " + std::to_string (from) + " -> " + std::to_string (to)
                              + " BPM at sample " + std::to_string (p.at) + " (" + std::to_string (offset) + " into its block)");

                const auto input = makeTestSignal (2, (int) p.length, sampleRate);
                writeFloatWav (file ("in.wav"), input, sampleRate);
                const auto run = runTool ({ "in.wav", "-o", "rendered.wav", "--bits", "32f", "--block", juce::String (n), "--bpm",
                                            juce::String (from), "--tempo", secondsText (p.at) + ":" + juce::String (to) });
                ASSERT_EQ (run.exitCode, 0) << run.standardError;
                ReadAudio rendered;
                ASSERT_TRUE (readWav (file ("rendered.wav"), rendered));

                // The bundle, and the processor given what the wrapper reads.
                lv2host::Lv2Instance plugin (SPINDREL_LV2_BUNDLE, SPINDREL_LV2_URI, sampleRate, n);
                host::HostDriver reference;
                auto& processor = dynamic_cast<TarnlowSpindrelAudioProcessor&> (reference.instantiate());
                ASSERT_TRUE (reference.setChannels (2));
                reference.prepare (sampleRate, n);
                auto& head = reference.playHead();

                juce::AudioBuffer<float> lv2 (2, (int) p.length), processed (input);
                std::vector<int64_t> cycleStarts;
                Moment now { true, from, 0.0 };
                std::optional<Reading> carriedOver;

                for (int64_t start = 0; start < p.length; start += n)
                {
                    std::vector<PositionObject> objects;
                    auto atStart = std::exchange (carriedOver, std::nullopt);

                    if (start == 0)
                    {
                        objects.push_back ({ 0, barBeatKeys (now) });
                        atStart = definedReading (now);
                    }

                    if (start + n == p.known)
                    {
                        now.moveOn (offset);
                        now.bpm = to;
                        objects.push_back ({ offset, barBeatKeys (now) });
                        carriedOver = movedOn (definedReading (now), n - offset);
                        now.moveOn (n - offset);
                    }
                    else
                    {
                        now.moveOn (n);
                    }

                    plugin.run ({ input.getReadPointer (0, (int) start), input.getReadPointer (1, (int) start) },
                                { lv2.getWritePointer (0, (int) start), lv2.getWritePointer (1, (int) start) }, n, objects);

                    head.transport.hasPosition = atStart.has_value();
                    if (atStart)
                    {
                        head.transport.bpm = atStart->bpm;
                        head.ppqPosition = *atStart->ppq;
                    }
                    juce::AudioBuffer<float> block (processed.getArrayOfWritePointers(), 2, (int) start, n);
                    reference.process (block);

                    const auto& engine = processor.engine;
                    if (! engine.isWaitingForTheGrid() && engine.samplesIntoCycle() > 0 && engine.samplesIntoCycle() <= n)
                        cycleStarts.push_back (start + n - engine.samplesIntoCycle());
                }

                // The running gesture, against the renderer.
                const auto hostEnd = p.hostSampleOf (p.runningEnd), rendererEnd = p.rendererSampleOf (p.runningEnd);
                const int shared = (int) std::floor (std::min (hostEnd, rendererEnd)) - 1;
                ASSERT_GT (shared, p.known);
                const juce::AudioBuffer<float> lv2Running (lv2.getArrayOfWritePointers(), 2, 0, shared);
                const juce::AudioBuffer<float> renderedRunning (rendered.audio.getArrayOfWritePointers(), 2, 0, shared);
                EXPECT_TRUE (bitIdentical (lv2Running, renderedRunning))
                    << "against spindrel-render --tempo, up to the running cycle's end at sample " << shared
                    << "; the plug-in heard of the point at sample " << p.known;

                // The cycles after it, on the host's grid.
                std::vector<int64_t> after, expected;
                for (const auto s : cycleStarts)
                    if (s >= p.known && s < p.length - n)
                        after.push_back (s);
                for (double line = p.runningEnd; p.hostSampleOf (line) < (double) (p.length - n); line += 2.0)
                    expected.push_back ((int64_t) std::floor ((p.timelineKept() ? p.rendererSampleOf (line) : p.hostSampleOf (line)) + 0.5));

                ASSERT_EQ (after.size(), expected.size()) << "cycles after the point: " << after.size() << ", grid lines: " << expected.size();
                for (size_t i = 0; i < after.size(); ++i)
                    EXPECT_LE (std::abs (after[i] - expected[i]), 1)
                        << "cycle " << i << " after the point starts at " << after[i] << ", expected at " << expected[i] << " (the host's grid line at "
                        << p.hostSampleOf (p.runningEnd + 2.0 * (double) i) << ", the renderer's at " << p.rendererSampleOf (p.runningEnd + 2.0 * (double) i)
                        << (p.timelineKept() ? "; the host's position was within its rounding of the timeline" : "") << ")";

                EXPECT_TRUE (bitIdentical (lv2, processed)) << "against the processor given the host's positions";
            };

    for (const int n : { 256, 1024, 4096, 8192 })
        for (const int offset : { 1, n / 2, n - 1 })
            for (const auto& [from, to] : steps)
                check (n, offset, from, to);
}

// Property: a host that sends its position with every run (as Carla does) and
// once writes a barBeat rounded up to the bar's length (a float just short of
// 4 becomes 4) gives no position for that run; the plug-in plays on through it
// on its own timeline, and the next run's position, which agrees with it, is
// no locate: the output equals spindrel-render's over the same song, bit for
// bit. The run falls 1/16 into the second bar, inside the downbeat's gesture.
// Before, the next run re-aligned and the rest of that cycle played dry.
TEST_F (Lv2Export, ARunWithoutAPositionInTheMiddleOfPlayingIsNoLocate)
{
    constexpr int runLength = 512;
    const auto input = makeTestSignal (2, 288 * runLength, sampleRate);
    writeFloatWav (file ("in.wav"), input, sampleRate);

    const auto run = runTool ({ "in.wav", "-o", "rendered.wav", "--bpm", "120", "--block", juce::String (runLength), "--bits", "32f" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    ReadAudio rendered;
    ASSERT_TRUE (readWav (file ("rendered.wav"), rendered));

    lv2host::Lv2Instance plugin (SPINDREL_LV2_BUNDLE, SPINDREL_LV2_URI, sampleRate, runLength);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    const int64_t glitchAt = (96000 + 6000 / 4) / runLength * runLength;
    Moment now;

    for (int at = 0; at < input.getNumSamples(); at += runLength)
    {
        auto keys = barBeatKeys (now);
        if (at == glitchAt)
            for (auto& [key, value] : keys)
                if (key == "barBeat")
                    value = Float { now.beatsPerBar };

        plugin.run ({ input.getReadPointer (0, at), input.getReadPointer (1, at) },
                    { output.getWritePointer (0, at), output.getWritePointer (1, at) }, runLength, { { 0, keys } });
        now.moveOn (runLength);
    }

    EXPECT_TRUE (bitIdentical (output, rendered.audio));
}

// A song played from its start in Qtractor 0.9.31 (the clip at its bar 1):
// the bundle run in blocks of runLength, with Qtractor's objects at the first
// block of each new beat.
juce::AudioBuffer<float> playFromTheStartAsQtractor (const juce::AudioBuffer<float>& input, double bpm, int runLength)
{
    lv2host::Lv2Instance plugin (SPINDREL_LV2_BUNDLE, SPINDREL_LV2_URI, sampleRate, runLength);
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());

    std::optional<Moment> lastSent;
    for (int at = 0; at < input.getNumSamples(); at += runLength)
    {
        const int n = std::min (runLength, input.getNumSamples() - at);
        const Moment now { true, bpm, (double) at / sampleRate * bpm / 60.0, 4.0f, 4, at };

        std::vector<PositionObject> objects;
        if (qtractorSends (now, lastSent))
        {
            objects.push_back (qtractorObject (now));
            lastSent = now;
        }

        plugin.run ({ input.getReadPointer (0, at), input.getReadPointer (1, at) },
                    { output.getWritePointer (0, at), output.getWritePointer (1, at) }, n, objects);
    }

    return output;
}

class Lv2Qtractor : public RenderToolFixture {};

// Property: a song played from its start in Qtractor 0.9.31, which sends one
// object per beat at the block after the beat (bar from 0, barBeat = bar x 4,
// time:beat the beat inside the bar from 1), sounds like spindrel-render on
// the same file at that tempo, bit for bit, at 120 and 137 BPM and at 512-
// and 1024-sample blocks: at 120 BPM the default half-note cycles start at
// samples 0, 48000, 96000, 144000 and 192000, in both. Reading barBeat as LV2
// defines it put the gestures about a beat late and lost some of them.
TEST_F (Lv2Qtractor, BeatObjectsPutTheGesturesWhereTheRendererDoes)
{
    const auto input = makeTestSignal (2, (int) (4.5 * sampleRate), sampleRate);
    writeFloatWav (file ("in.wav"), input, sampleRate);

    struct Case { double bpm; const char* bpmArgument; };
    for (const auto& c : { Case { 120.0, "120" }, Case { 137.0, "137" } })
    {
        const auto run = runTool ({ "in.wav", "-o", "rendered.wav", "--bpm", c.bpmArgument, "--bits", "32f" });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;
        ReadAudio rendered;
        ASSERT_TRUE (readWav (file ("rendered.wav"), rendered));

        for (const int runLength : { 512, 1024 })
        {
            SCOPED_TRACE (std::string (c.bpmArgument) + " BPM, runs of " + std::to_string (runLength));
            EXPECT_TRUE (bitIdentical (playFromTheStartAsQtractor (input, c.bpm, runLength), rendered.audio));
        }
    }
}
