// No click where a producer touches the plug-in: the slice window's edges,
// long gestures' hand-over, the factory presets, and automation of every
// continuous control. "Step" is the largest difference between neighbouring
// output samples; a render is clean when its step is at most 4 x the step of
// the same render with Mix at 0 (the spin-up itself plays up to 2.5 x faster
// through the saturation, and reaches 2.4 to 3.9 x).

#include "DemoLoop.h"
#include "FactoryPresets.h"
#include "ProcessorRender.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>

namespace
{
using testing_render::Settings;

constexpr double rate = 48000.0;
constexpr float allowedRatio = 4.0f;

struct Step
{
    float size = 0.0f;
    int at = -1;
};

Step largestStep (const juce::AudioBuffer<float>& audio)
{
    Step largest;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* x = audio.getReadPointer (ch);
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (const float step = std::abs (x[i] - x[i - 1]); step > largest.size)
                largest = { step, i };
    }
    return largest;
}

// A render with per-block automation: beforeBlock runs before each block with
// its first sample and the processor.
using Automation = std::function<void (juce::int64 blockStart, host::HostDriver&)>;

juce::AudioBuffer<float> renderAt (const juce::AudioBuffer<float>& input, const Settings& settings, double bpm, int blockSize = 512,
                                   const Automation& automation = {})
{
    host::HostDriver driver;
    driver.instantiate();
    driver.setChannels (input.getNumChannels());
    testing_render::applySettings (*driver.processor(), settings);
    driver.prepare (rate, blockSize);
    driver.playHead().transport.bpm = bpm;

    auto output = input;
    host::renderInBlocks (driver, output, blockSize, [&] (juce::int64 start) { if (automation) automation (start, driver); });
    return output;
}

// The ratio of a render's step to the same render's at Mix 0, with a message
// that says where the step is.
struct Verdict
{
    float ratio;
    juce::String where;
};

Verdict judge (const juce::AudioBuffer<float>& wet, const juce::AudioBuffer<float>& dry)
{
    const auto w = largestStep (wet), d = largestStep (dry);
    return { w.size / juce::jmax (1.0e-9f, d.size),
             "a step of " + juce::String (w.size, 4) + " at sample " + juce::String (w.at) + " against the Mix 0 render's "
                 + juce::String (d.size, 4) };
}

juce::AudioBuffer<float> sine (double hz, double seconds) { return testing_render::sine (hz, 0.5f, seconds, rate); }

} // namespace

// The checker itself: a sine with one jump of a tenth of full scale in it is
// far past the bound, the clean sine is at 1 x.
TEST (NoClick, TheStepMeasureSeesAClick)
{
    auto clean = sine (55.0, 0.5);
    auto clicked = clean;
    for (int i = 12000; i < clicked.getNumSamples(); ++i)
        clicked.setSample (0, i, clicked.getSample (0, i) + 0.1f);

    EXPECT_FLOAT_EQ (judge (clean, clean).ratio, 1.0f);
    EXPECT_GT (judge (clicked, clean).ratio, 10.0f) << "a jump of 0.1 on a 55 Hz sine must read as a click";
}

// The slice window's edges are 10 ms fades: with a positive slice the capture
// stays dry until its window (it used to open on the effect and fade from it,
// 9 to 19 x), and an edge that comes while the other fade runs turns round
// from where that one stands (short captures: up to 47 x). Every speed, slice
// from -100 to 100, tempos from 60 to 240, low and mid sines.
TEST (NoClick, SliceWindowEdgesFadeEverywhere)
{
    const float slices[] = { -100.0f, -75.0f, -50.0f, -25.0f, -1.0f, 0.0f, 1.0f, 25.0f, 50.0f, 75.0f, 100.0f };
    const double tempos[] = { 60.0, 97.0, 128.0, 174.0, 240.0 };
    float worst = 0.0f;

    for (const double hz : { 55.0, 220.0 })
        for (const double bpm : tempos)
        {
            const auto input = sine (hz, 2.2);
            const auto dry = renderAt (input, { { mixID, 0.0f } }, bpm);

            for (int speed = 0; speed < Parameters::numNoteDivisions; ++speed)
                for (const float slice : slices)
                {
                    const Settings settings { { speedID, (float) speed }, { sliceID, slice } };
                    const auto verdict = judge (renderAt (input, settings, bpm), dry);
                    worst = juce::jmax (worst, verdict.ratio);
                    EXPECT_LE (verdict.ratio, allowedRatio)
                        << hz << " Hz at " << bpm << " BPM, speed \"" << Parameters::noteDivisions[(size_t) speed].name
                        << "\", slice " << slice << ": " << verdict.where;
                }
        }

    std::cout << "  worst step over the slice grid: " << worst << " x the Mix 0 render's" << std::endl;
}

// Voice A rests in the second half where its curve arrives, for every capture
// length: long captures used to jump by 6 to 18 samples as the hand-over began
// (6 to 10 x at 20 to 60 BPM).
TEST (NoClick, LongGesturesHandOverWithoutAStep)
{
    constexpr int oneBar = 18, twoBars = 19;

    for (const int speed : { oneBar, twoBars })
        for (const double bpm : { 20.0, 40.0, 60.0 })
        {
            const double seconds = 60.0 / bpm * Parameters::noteDivisions[(size_t) speed].beats + 0.5;
            const auto input = sine (55.0, seconds);
            const Settings base { { speedID, (float) speed }, { refreshID, (float) twoBars } };
            auto dryBase = base;
            dryBase[mixID] = 0.0f;
            const auto dry = renderAt (input, dryBase, bpm, 4096);

            for (const float depth : { 0.0f, 50.0f, 100.0f })
                for (const float shape : { 0.0f, 50.0f, 100.0f })
                {
                    auto settings = base;
                    settings[depthID] = depth;
                    settings[shapeID] = shape;
                    const auto verdict = judge (renderAt (input, settings, bpm, 4096), dry);
                    EXPECT_LE (verdict.ratio, allowedRatio) << "speed \"" << Parameters::noteDivisions[(size_t) speed].name << "\" at "
                                                            << bpm << " BPM, depth " << depth << ", shape " << shape << ": "
                                                            << verdict.where;
                }
        }
}

// Every factory preset, on the demo loop and on a low sine, at three tempos.
TEST (NoClick, FactoryPresetsAreClean)
{
    for (const double bpm : { 90.0, 128.0, 174.0 })
        for (const bool demo : { true, false })
        {
            const auto input = demo ? DemoLoop::synthesise() : sine (55.0, 6.0);

            for (const auto& preset : FactoryPresets::all())
            {
                Settings settings, drySettings;
                for (const auto* id : Parameters::idsInHostOrder())
                    settings[*id] = FactoryPresets::plainValue (preset, *id);
                drySettings = settings;
                drySettings[mixID] = 0.0f;

                const auto verdict = judge (renderAt (input, settings, bpm), renderAt (input, drySettings, bpm));
                EXPECT_LE (verdict.ratio, allowedRatio) << "\"" << preset.name << "\" on the " << (demo ? "demo loop" : "55 Hz sine")
                                                        << " at " << bpm << " BPM: " << verdict.where;
            }
        }
}

// Each continuous control, moved from one end of its range to the other in
// one block, inside a gesture, in the tail after it, and in the offset wait
// before it, at small and large blocks: the move glides over 10 ms (Offset
// places the next capture once one has begun; Slice moves its window's
// edges, which fade), so the output steps no more than the gesture itself
// does. (Mix 100 to 0 stepped 111 x, Output -12 to +12 dB 150 x; depth and
// shape made the voices jump; Offset moved during a capture cut it, 30 x.)
TEST (NoClick, AutomatingAContinuousControlGlides)
{
    struct Move
    {
        juce::String id;
        float from, to; // plain values
    };
    const Move moves[] = {
        { mixID, 100.0f, 0.0f },     { mixID, 0.0f, 100.0f },     { outputID, -12.0f, 12.0f }, { outputID, 12.0f, -12.0f },
        { inputID, -24.0f, 24.0f },  { inputID, 24.0f, -24.0f },  { depthID, 0.0f, 100.0f },   { depthID, 100.0f, 0.0f },
        { shapeID, 0.0f, 100.0f },   { shapeID, 100.0f, 0.0f },   { offsetID, 25.0f, 90.0f },  { offsetID, 25.0f, 0.0f },
        { sliceID, -100.0f, 100.0f }, { sliceID, 100.0f, -100.0f }, { sliceID, 0.0f, 60.0f },   { sliceID, 60.0f, 0.0f },
    };

    // 120 BPM, speed "1/4" (24000 samples) with offset 25 % in a "1/2" cycle
    // (48000): the wait is samples 0-11999 of each cycle, the capture
    // 12000-35998 (hand-over around 24000), then the tail.
    const Settings base { { speedID, 13.0f }, { offsetID, 25.0f } };
    struct Place
    {
        const char* name;
        int from, to; // where in the second cycle the move may come
    };
    const Place places[] = { { "in the wait", 48000 + 1000, 48000 + 11000 },
                             { "in the brake", 48000 + 13000, 48000 + 22000 },
                             { "in the spin-up", 48000 + 25000, 48000 + 34000 },
                             { "in the tail", 48000 + 37000, 48000 + 47000 } };

    std::mt19937 random (27);
    const auto input = testing_render::sine (110.0, 0.25f, 3.0, rate, 2);

    for (const int blockSize : { 64, 1024 })
        for (const auto& move : moves)
            for (const auto& place : places)
            {
                // The block that carries the move starts at a random sample of the place.
                const int at = std::uniform_int_distribution<int> (place.from, place.to) (random);
                const auto automate = [&] (float mixOverride)
                {
                    return [&, mixOverride] (juce::int64 start, host::HostDriver& driver)
                    {
                        if (start <= at && at < start + blockSize)
                        {
                            auto* p = driver.findParameter (move.id);
                            p->setValueNotifyingHost (p->convertTo0to1 (move.to));
                        }
                        if (mixOverride >= 0.0f)
                            driver.setParameter (mixID, mixOverride);
                    };
                };

                Settings settings = base;
                settings[move.id] = move.from;
                const auto wet = renderAt (input, settings, 120.0, blockSize, automate (-1.0f));

                // The same render with the effect mixed out (and the same move,
                // unless it is the mix's own).
                Settings drySettings = settings;
                drySettings[mixID] = 0.0f;
                const bool movesMix = move.id == mixID;
                const auto dry = movesMix ? renderAt (input, drySettings, 120.0, blockSize)
                                          : renderAt (input, drySettings, 120.0, blockSize, automate (0.0f));

                const auto verdict = judge (wet, dry);
                EXPECT_LE (verdict.ratio, allowedRatio) << move.id << " from " << move.from << " to " << move.to << " " << place.name
                                                        << " (block of " << blockSize << " at sample " << at << "): " << verdict.where;
            }
}
