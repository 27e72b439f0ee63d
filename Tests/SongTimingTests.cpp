// On the beat for a whole song: every gesture starts on the sample nearest a
// whole multiple of the refresh division, however long the song plays, at
// tempos and rates whose cycles are no whole number of samples. The gesture
// starts are found in the output, not read from the engine: a steady input
// makes every sample outside a gesture equal the dry value, and the capture
// saturates its very first sample.

#include "ProcessorRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr int speed1_64T = 0, refresh1_16 = 7, refresh1_8T = 9, refresh1_2 = 16;

// How the host tells the plug-in where it is.
enum class Position
{
    musical,       // tempo and quarter notes since the project start, every block
    tempoOnly,     // a tempo but no musical position: the cycles count from the first sample
    noPlayHeadInfo // no position at all (as the Standalone): 120 BPM, counted from the first sample
};

struct Song
{
    const char* what;
    double bpm;
    double rate;
    int refresh;
    double seconds;
    Position position = Position::musical;
    double tempoChangeAtSeconds = 0.0; // 0: none
    double bpmAfterChange = 0.0;
    int blockSize = 512;
};

// The host's timeline in samples: where quarter note `ppq` falls, for a song
// that plays at `bpm` and (from sample `changeAt`, a block start) at `bpmAfter`.
// Worked out in extended precision, as samples per quarter note times quarter
// notes, so that boundaries that fall exactly half-way between two samples
// (every 32nd sixteenth at 128 BPM and 44.1 kHz) come out exactly half-way.
long double sampleOf (long double ppq, const Song& s, juce::int64 changeAt)
{
    const long double perQuarter = 60.0L * (long double) s.rate / (long double) s.bpm;

    if (changeAt <= 0 || ppq * perQuarter <= (long double) changeAt)
        return ppq * perQuarter;

    const long double perQuarterAfter = 60.0L * (long double) s.rate / (long double) s.bpmAfterChange;
    return (long double) changeAt + (ppq - (long double) changeAt / perQuarter) * perQuarterAfter;
}

struct Heard
{
    std::vector<juce::int64> starts;
    juce::int64 total = 0;
    juce::int64 changeAt = 0;
};

// What a steady 0.5 gives outside the gestures: a stopped transport's output.
float dryValue (double rate)
{
    host::HostDriver driver;
    driver.instantiate();
    driver.setChannels (1);
    driver.prepare (rate, 64);
    driver.playHead().transport.isPlaying = false;

    juce::AudioBuffer<float> block (1, 64);
    std::fill (block.getWritePointer (0), block.getWritePointer (0) + 64, 0.5f);
    driver.process (block);
    return block.getSample (0, 63);
}

// Plays the song, a steady 0.5 in, and notes every sample where the output
// leaves the dry value after being on it.
Heard play (const Song& s)
{
    const float dry = dryValue (s.rate);

    host::HostDriver driver;
    driver.instantiate();
    driver.setChannels (1);
    testing_render::applySettings (*driver.processor(), { { speedID, (float) speed1_64T }, { refreshID, (float) s.refresh } });
    driver.prepare (s.rate, s.blockSize);

    auto& transport = driver.playHead().transport;
    transport.bpm = s.bpm;
    transport.hasMusicalPosition = s.position == Position::musical;
    transport.hasPosition = s.position != Position::noPlayHeadInfo;
    juce::AudioBuffer<float> block (1, s.blockSize);

    Heard heard;
    heard.total = (juce::int64) (s.seconds * s.rate);
    if (s.tempoChangeAtSeconds > 0.0)
        heard.changeAt = (juce::int64) (s.tempoChangeAtSeconds * s.rate) / s.blockSize * s.blockSize;

    bool wasDry = true;
    for (juce::int64 start = 0; start < heard.total; start += s.blockSize)
    {
        if (heard.changeAt > 0 && start == heard.changeAt)
            transport.bpm = s.bpmAfterChange;

        const int n = (int) juce::jmin ((juce::int64) s.blockSize, heard.total - start);
        juce::AudioBuffer<float> audio (block.getArrayOfWritePointers(), 1, 0, n);
        std::fill (audio.getWritePointer (0), audio.getWritePointer (0) + n, 0.5f);
        driver.process (audio);

        for (int i = 0; i < n; ++i)
        {
            const bool isDry = audio.getSample (0, i) == dry;
            if (wasDry && ! isDry)
                heard.starts.push_back (start + i);
            wasDry = isDry;
        }
    }

    return heard;
}

void expectOnTheGrid (const Song& s, const Heard& heard)
{
    const double cycleQuarters = Parameters::noteDivisions[(size_t) s.refresh].beats;
    const double tempoOfNoPosition = s.position == Position::noPlayHeadInfo ? 120.0 : s.bpm;
    Song timeline = s;
    timeline.bpm = tempoOfNoPosition;

    // A cycle's boundary is the sample nearest the grid line (half-way rounds
    // later). Its first sample is still the dry one (the slice window fades
    // in from it), so the gesture is heard from the next; the first cycle's
    // fade-in from silence is heard at once.
    std::vector<juce::int64> expected;
    for (juce::int64 k = 0;; ++k)
    {
        const auto boundary = (juce::int64) std::floor (sampleOf ((long double) k * (long double) cycleQuarters, timeline, heard.changeAt) + 0.5L);
        if (boundary >= heard.total - 1)
            break;
        expected.push_back (k == 0 ? boundary : boundary + 1);
    }

    ASSERT_EQ (heard.starts.size(), expected.size())
        << s.what << ": heard " << heard.starts.size() << " gestures where the grid has " << expected.size()
        << " boundaries (first heard at " << (heard.starts.empty() ? -1 : heard.starts.front()) << ")";

    juce::int64 worst = 0;
    size_t worstAt = 0;
    for (size_t k = 0; k < expected.size(); ++k)
    {
        const auto off = std::abs (heard.starts[k] - expected[k]);
        if (off > worst)
        {
            worst = off;
            worstAt = k;
        }
    }

    EXPECT_EQ (worst, 0) << s.what << ": gesture " << worstAt << " starts at sample " << heard.starts[worstAt]
                         << ", the grid's boundary is at " << expected[worstAt] << " ("
                         << (double) (heard.starts[worstAt] - expected[worstAt]) / s.rate * 1000.0 << " ms off)";
}
} // namespace

// Every gesture of a 10-minute song starts on the sample nearest its grid
// line: no error adds up from cycle to cycle, with or without a musical
// position.
TEST (SongTiming, EveryGestureOfALongSongStartsOnTheGrid)
{
    const Song songs[] = {
        { "128 BPM, 44.1 kHz, refresh 1/16", 128.0, 44100.0, refresh1_16, 600.0 },
        { "93 BPM, 48 kHz, refresh 1/8 T", 93.0, 48000.0, refresh1_8T, 600.0 },
        { "123.45 BPM, 96 kHz, refresh 1/2, blocks of 441", 123.45, 96000.0, refresh1_2, 600.0, Position::musical, 0.0, 0.0, 441 },
        { "128 BPM, 44.1 kHz, 1/16, tempo without a musical position", 128.0, 44100.0, refresh1_16, 600.0, Position::tempoOnly },
        { "no position at all (120 BPM), 44.1 kHz, 1/16", 128.0, 44100.0, refresh1_16, 600.0, Position::noPlayHeadInfo },
    };

    for (const auto& song : songs)
        expectOnTheGrid (song, play (song));
}

// A tempo change mid-song: the cycles follow the host's timeline at the new
// tempo from the change on, instead of staying off it until playback restarts.
TEST (SongTiming, ATempoChangeKeepsTheGesturesOnTheNewTempoGrid)
{
    const Song songs[] = {
        { "120 -> 93 BPM at 7.3 s, 44.1 kHz, 1/16", 120.0, 44100.0, refresh1_16, 60.0, Position::musical, 7.3, 93.0 },
        { "93 -> 128 BPM at 11.1 s, 48 kHz, 1/8 T", 93.0, 48000.0, refresh1_8T, 60.0, Position::musical, 11.1, 128.0 },
        { "without a musical position, 128 -> 97 BPM at 5.05 s", 128.0, 48000.0, refresh1_16, 60.0, Position::tempoOnly, 5.05, 97.0 },
    };

    for (const auto& song : songs)
        expectOnTheGrid (song, play (song));
}

// A host that reports its position exactly starts playback a little before a
// beat (less than Ardour's rounding of half a tick off, 1/480 of a quarter
// note at most): the gestures still start on the sample nearest each grid line,
// not on the host's start moved onto the line.
TEST (SongTiming, AStartJustBeforeABoundaryKeepsTheTrueGrid)
{
    for (const double before : { 0.0015, 0.0008 }) // quarter notes: 36 and 19 samples at 120 BPM, 48 kHz
    {
        host::HostDriver driver;
        driver.instantiate();
        driver.setChannels (1);
        testing_render::applySettings (*driver.processor(), { { refreshID, 7.0f } }); // 1/16: 6000 samples
        driver.prepare (48000.0, 64);
        driver.playHead().ppqPosition = 1.0 - before;

        auto& engine = dynamic_cast<TarnlowSpindrelAudioProcessor&> (*driver.processor()).engine;
        constexpr int blockSize = 64;
        juce::AudioBuffer<float> block (1, blockSize);
        std::vector<juce::int64> starts;
        for (juce::int64 at = 0; at < 48000; at += blockSize)
        {
            block.clear();
            driver.process (block);
            if (engine.samplesIntoCycle() > 0 && engine.samplesIntoCycle() <= blockSize && ! engine.isWaitingForTheGrid())
                starts.push_back (at + blockSize - engine.samplesIntoCycle());
        }

        const auto firstLine = (juce::int64) std::floor (before * 24000.0 + 0.5);
        ASSERT_FALSE (starts.empty());
        for (size_t k = 0; k < starts.size(); ++k)
            EXPECT_EQ (starts[k], firstLine + (juce::int64) k * 6000)
                << before << " quarter notes before the beat: cycle " << k << " starts at sample " << starts[k];
    }
}

// A host that ramps its tempo (120 to 240 BPM over 8 s at 48 kHz) reports each
// block's position on the curve and the tempo at the block's start. However
// large its blocks, none is taken for a locate (which would play the rest of a
// cycle dry and lose a gesture), and the cycles stay within the host's rounding
// allowance (1/480 of a quarter note) of their grid lines, plus what the ramp
// moves within one block: the host tells a block's tempo at its start only,
// so inside a block the cycles run at that tempo.
TEST (SongTiming, ATempoRampIsNoLocate)
{
    constexpr double rate = 48000.0, seconds = 8.0;
    const auto ppqAt = [] (double t) { return 2.0 * t + 0.125 * t * t; }; // 120 + 15 t BPM, integrated, in quarter notes
    const auto timeOf = [] (double ppq) { return (-2.0 + std::sqrt (4.0 + 0.5 * ppq)) / 0.25; };
    const double allowance = 1.0 / 480.0 * 60.0 / 120.0 * rate + 1.0; // samples, at the slowest tempo

    for (const int blockSize : { 256, 4096, 16384 })
    {
        host::HostDriver driver;
        driver.instantiate();
        driver.setChannels (1);
        testing_render::applySettings (*driver.processor(), { { speedID, (float) speed1_64T }, { refreshID, (float) refresh1_16 } });
        driver.prepare (rate, blockSize);
        const float dry = dryValue (rate);
        juce::AudioBuffer<float> block (1, blockSize);
        std::vector<double> starts;
        bool wasDry = true;
        const auto total = (juce::int64) (seconds * rate);
        for (juce::int64 at = 0; at < total; at += blockSize)
        {
            const double t = (double) at / rate;
            driver.playHead().transport.bpm = 120.0 + 15.0 * t;
            driver.playHead().ppqPosition = ppqAt (t);
            std::fill (block.getWritePointer (0), block.getWritePointer (0) + blockSize, 0.5f);
            driver.process (block);

            for (int i = 0; i < blockSize; ++i)
            {
                const bool isDry = block.getSample (0, i) == dry;
                if (wasDry && ! isDry)
                    starts.push_back ((double) (at + i));
                wasDry = isDry;
            }
        }

        // Each gesture is heard from its cycle's second sample (the first one, from sample 0).
        const auto played = (total + blockSize - 1) / blockSize * blockSize;
        const int lines = (int) std::floor (ppqAt ((double) (played - 2) / rate) / 0.25) + 1;
        EXPECT_EQ ((int) starts.size(), lines) << "blocks of " << blockSize << ": " << starts.size() << " gestures for " << lines
                                               << " grid lines: a block was taken for a locate and waited dry";
        double worst = 0.0;
        for (size_t k = 1; k < starts.size(); ++k)
            worst = juce::jmax (worst, std::abs (timeOf (0.25 * (double) k) * rate + 1.0 - starts[k]));

        const double blockSeconds = blockSize / rate;
        const double withinBlock = 0.125 * blockSeconds * blockSeconds * 60.0 / 120.0 * rate; // the ramp's quarter notes, in samples
        EXPECT_LE (worst, allowance + withinBlock) << "blocks of " << blockSize << ": a cycle started " << worst << " samples off its grid line";
    }
}
