// The engine the plug-in runs is organised for speed; it must sound as the
// plain per-sample model in Reference/, written from what the effect is meant
// to do rather than from the engine's code. Every render in the table below
// goes through the real processor behind our host layer and through the
// reference chain with the same play head, and no output sample may be
// more than 1e-6 away. Block size must not change a single bit.

#include "HostDriver.h"
#include "PluginProcessor.h"
#include "Reference/ReferenceChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <vector>

namespace
{
using Settings = std::map<juce::String, float>;

// Each kind is generated the same way on every call, so the processor and the reference, and
// renders at different block sizes, all get identical samples.
enum class Input { noise, sweep, silence, square, nanBursts };

// Used only in the first test's failure message; the empty string after the switch is reached only
// for a value outside the enum.
const char* nameOf (Input i)
{
    switch (i)
    {
        case Input::noise: return "noise";
        case Input::sweep: return "sine sweep";
        case Input::silence: return "silence";
        case Input::square: return "full-scale square";
        case Input::nanBursts: return "noise with NaN and infinity bursts";
    }
    return "";
}

// Fills channel by channel, sample by sample, from one generator, so the noise on channel 1
// continues the draw sequence of channel 0 rather than repeating it. Equal arguments always give
// equal buffers.
juce::AudioBuffer<float> makeInput (Input kind, int channels, int samples, double rate)
{
    juce::AudioBuffer<float> audio (channels, samples);
    // A fixed seed, so the noise is identical from render to render.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (-0.9f, 0.9f);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
        {
            // Seconds since the start of the input, from the sample index.
            const double t = i / rate;
            float v = 0.0f;
            switch (kind)
            {
                case Input::noise: v = uniform (random); break;
                case Input::sweep:
                {
                    // 20 Hz to 20 kHz, exponentially, over 6 s.
                    const double k = std::log (1000.0) / 6.0;
                    // The phase is 2π times the integral of 20·e^(kt) Hz. Since k = ln(1000)/6,
                    // the frequency runs from 20 Hz at t = 0 to 20·1000 = 20 kHz at t = 6 s. The
                    // added ch shifts each channel's phase by one radian so the channels differ.
                    v = 0.7f * (float) std::sin (juce::MathConstants<double>::twoPi * 20.0 * (std::exp (k * t) - 1.0) / k + ch);
                    break;
                }
                case Input::silence: v = 0.0f; break;
                // Channel 0 is a 110 Hz square and channel 1 a 165 Hz one, at plus or minus full
                // scale.
                case Input::square: v = std::fmod (t * (110.0 + 55.0 * ch), 1.0) < 0.5 ? 1.0f : -1.0f; break;
                case Input::nanBursts:
                {
                    v = uniform (random);
                    // Every 14400 samples (0.3 s at 48 kHz), samples 0 to 63 are NaN and 64 to 95
                    // alternate +inf and −inf, starting with +inf because 64 is even. The noise is
                    // drawn before the override, so the generator advances on every sample.
                    const int phase = i % 14400;
                    if (phase < 64)
                        v = std::numeric_limits<float>::quiet_NaN();
                    else if (phase < 96)
                        v = (phase % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
                    break;
                }
            }
            audio.setSample (ch, i, v);
        }
    return audio;
}

// What the host does at a given time in a session.
struct Event
{
    // An event fires before the first block whose first sample is at or after seconds × rate, so
    // it always lands on a block boundary. With blocks of 512 at 48 kHz, 0.105 s = 5040 samples
    // fires at sample 5120.
    double seconds;
    // Applied to both play heads, so the processor and the reference see the same transport.
    std::function<void (host::HostPlayHead&)> transport; // may be empty
    Settings settings;                                    // automation
};

// The cases fill this aggregate by position, so the member order (name, settings, input, rate,
// channels, block size, BPM, events, seconds) is part of every entry in cases().
struct Case
{
    const char* name;
    Settings settings;
    Input input = Input::noise;
    double sampleRate = 48000.0;
    int channels = 2;
    int blockSize = 512;
    double bpm = 120.0;
    std::vector<Event> events {};
    double seconds = 6.0;
};

// Settings are plain values in each parameter's own units; they are converted to 0..1 before being
// set. The map visits them in key order.
void applyTo (TarnlowSpindrelAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, plain] : settings)
    {
        auto* parameter = processor.treeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
}

// The reference takes the values as the processor copies them in at the
// start of its next block: the parameters' own.
void applyTo (ReferenceChain& chain, const TarnlowSpindrelAudioProcessor& processor)
{
    auto& e = chain.engine;
    const auto value = [&] (const juce::String& id) { return processor.treeState.getRawParameterValue (id)->load(); };
    e.isOn = value (onID) >= 0.5f;
    // Speed and refresh are read as whole indices; the cast truncates the stored float.
    e.speedIndex = (int) value (speedID);
    e.refreshIndex = (int) value (refreshID);
    e.depth = value (depthID);
    e.shape = value (shapeID);
    e.offset = value (offsetID);
    e.slice = value (sliceID);
    e.inputGainDb = value (inputID);
    e.mix = value (mixID);
    e.outputGainDb = value (outputID);
}

struct Renders
{
    juce::AudioBuffer<float> processor, reference;
};

// A seconds value of 0 means the case's own length. With withReference false, the reference buffer
// is left as the dry input.
Renders render (const Case& c, int blockSize, bool withReference = true, double seconds = 0.0)
{
    // For example, 6.0 s at 48 kHz gives 288000 samples.
    const int total = (int) ((seconds > 0.0 ? seconds : c.seconds) * c.sampleRate);
    const auto input = makeInput (c.input, c.channels, total, c.sampleRate);

    host::HostDriver driver;
    auto& processor = dynamic_cast<TarnlowSpindrelAudioProcessor&> (driver.instantiate());
    driver.setChannels (c.channels);
    // The case's settings go in before prepare, so the processor starts from them rather than
    // reaching them by automation.
    applyTo (processor, c.settings);
    driver.prepare (c.sampleRate, blockSize);
    driver.playHead().transport.bpm = c.bpm;

    ReferenceChain reference;
    reference.prepare (c.sampleRate, c.channels);
    // The reference takes its values from the processor's parameters, not from the case, so both
    // start from the same stored values.
    applyTo (reference, processor);
    host::HostPlayHead referenceHead;
    referenceHead.transport.bpm = c.bpm;

    // Both outputs start as copies of the input and are processed in place, block by block.
    Renders out { input, input };
    size_t nextEvent = 0;

    for (int start = 0; start < total; start += blockSize)
    {
        // The last block may be shorter: 288000 samples in blocks of 512 end with one of 256.
        const int n = juce::jmin (blockSize, total - start);

        // Every event due by this block's start is applied before it, in list order, even when
        // several share a block.
        while (nextEvent < c.events.size() && c.events[nextEvent].seconds * c.sampleRate <= start)
        {
            const auto& event = c.events[nextEvent++];
            if (event.transport)
            {
                event.transport (driver.playHead());
                event.transport (referenceHead);
            }
            applyTo (processor, event.settings);
            // After each event the reference reads back what the processor now holds, matching
            // what the processor copies in at the start of its next block.
            applyTo (reference, processor);
        }

        // These buffers refer to the output's memory from sample start on, without copying, so
        // processing them writes straight into out.
        juce::AudioBuffer<float> a (out.processor.getArrayOfWritePointers(), c.channels, start, n);
        juce::AudioBuffer<float> b (out.reference.getArrayOfWritePointers(), c.channels, start, n);
        driver.process (a);
        if (withReference)
            reference.process (b, &referenceHead);
        // The reference head moves on by exactly this block's length, keeping its position in step
        // with the samples rendered.
        referenceHead.advance (n, c.sampleRate);
    }

    return out;
}

// A NaN on either side counts as an infinite difference, so any NaN fails the tolerance. where
// keeps the sample index, not the channel, of the first largest difference; it is left unchanged
// when all samples agree.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int& where)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (ch, i), y = b.getSample (ch, i);
            const float d = (std::isnan (x) || std::isnan (y)) ? INFINITY : std::abs (x - y);
            if (d > largest)
            {
                largest = d;
                where = i;
            }
        }
    return largest;
}

std::vector<Case> cases()
{
    // Plain values handed to the speed and refresh parameters through applyTo.
    const float twoBars = 19, oneBar = 18, quarter = 13, eighthDotted = 11, sixtyFourthTriplet = 0, sixteenth = 7;
    const auto tempoAt = [] (double seconds, double bpm)
    { return Event { seconds, [bpm] (host::HostPlayHead& h) { h.transport.bpm = bpm; }, {} }; };
    const auto playingAt = [] (double seconds, bool playing)
    { return Event { seconds, [playing] (host::HostPlayHead& h) { h.transport.isPlaying = playing; }, {} }; };
    const auto jumpAt = [] (double seconds, double ppq)
    { return Event { seconds, [ppq] (host::HostPlayHead& h) { h.ppqPosition = ppq; }, {} }; };
    // A settings-only event: its transport function is empty, so render skips it. The other
    // helpers leave the settings empty, which changes no parameter.
    const auto setAt = [] (double seconds, Settings s) { return Event { seconds, {}, std::move (s) }; };

    std::vector<Case> list;
    const auto add = [&list] (Case c) { list.push_back (std::move (c)); };

    // Cases that give only a name and settings take the defaults: noise, 48 kHz, stereo, blocks of
    // 512, 120 BPM and 6 s.
    add ({ "defaults", {} });
    add ({ "defaults, sweep", {}, Input::sweep });
    add ({ "defaults, silence", {}, Input::silence });
    add ({ "defaults, full-scale square", {}, Input::square });
    add ({ "defaults, NaN bursts", {}, Input::nanBursts });
    add ({ "worst case 2 BARS", { { speedID, twoBars }, { refreshID, twoBars } }, Input::noise, 48000.0, 2, 512, 120.0, {}, 9.0 });
    add ({ "2 BARS every 1 BAR, offset 20", { { speedID, twoBars }, { refreshID, oneBar }, { offsetID, 20.0f } }, Input::sweep });
    add ({ "1/4 every 1/4, offset 50", { { speedID, quarter }, { refreshID, quarter }, { offsetID, 50.0f } } });
    add ({ "slice -50", { { sliceID, -50.0f } }, Input::sweep });
    add ({ "slice +50", { { sliceID, 50.0f } } });
    add ({ "slice -100, depth 0", { { sliceID, -100.0f }, { depthID, 0.0f } } });
    add ({ "slice +100, shape 100", { { sliceID, 100.0f }, { shapeID, 100.0f } } });
    add ({ "shape 0, depth 37.5, 1/8 D", { { shapeID, 0.0f }, { depthID, 37.5f }, { speedID, eighthDotted } }, Input::square });
    add ({ "input +12 dB, mix 63, output -7 dB", { { inputID, 12.0f }, { mixID, 63.0f }, { outputID, -7.0f } }, Input::sweep });
    add ({ "input -24 dB, output +6 dB", { { inputID, -24.0f }, { outputID, 6.0f } } });
    add ({ "on off", { { onID, 0.0f } } });
    add ({ "shortest capture, 1/64 T every 1/16, 999 BPM", { { speedID, sixtyFourthTriplet }, { refreshID, sixteenth } }, Input::noise, 48000.0, 2, 512, 999.0 });
    // A capture of 120 samples is shorter than a fade: each window edge comes
    // while the fade before it still runs, and must turn it round.
    add ({ "slice -40, shortest capture, 999 BPM", { { speedID, sixtyFourthTriplet }, { refreshID, sixteenth }, { sliceID, -40.0f } },
           Input::noise, 48000.0, 2, 512, 999.0 });
    add ({ "slice +40, shortest capture, 999 BPM", { { speedID, sixtyFourthTriplet }, { refreshID, sixteenth }, { sliceID, 40.0f } },
           Input::sweep, 48000.0, 2, 512, 999.0 });
    add ({ "mono", {}, Input::sweep, 48000.0, 1 });
    add ({ "44.1 kHz, blocks of 441", { { sliceID, 30.0f } }, Input::noise, 44100.0, 2, 441 });
    add ({ "96 kHz mono, blocks of 1024", { { speedID, eighthDotted } }, Input::noise, 96000.0, 1, 1024 });
    add ({ "192 kHz, blocks of 64", { { refreshID, quarter } }, Input::noise, 192000.0, 2, 64, 140.0, {}, 3.0 });
    add ({ "22.05 kHz, blocks of 1", { { offsetID, 10.0f } }, Input::noise, 22050.0, 2, 1, 120.0, {}, 3.0 });
    add ({ "blocks of 4096", { { speedID, quarter } }, Input::noise, 48000.0, 2, 4096 });
    add ({ "tempo steps 120, 97, 174.5",
           {}, Input::noise, 48000.0, 2, 512, 120.0, { tempoAt (1.3, 97.0), tempoAt (3.7, 174.5) } });
    add ({ "stop and start, loop jump, pre-roll",
           {}, Input::noise, 48000.0, 2, 256, 120.0,
           { jumpAt (0.0, -1.3), playingAt (1.5, false), playingAt (2.0, true), jumpAt (3.2, 7.0), jumpAt (4.4, 2.0) } });
    // An event at 0 s fires before the very first block, since 0 ≤ 0.
    add ({ "no position from the host", {}, Input::noise, 48000.0, 2, 512, 120.0,
           { { 0.0, [] (host::HostPlayHead& h) { h.transport.hasPosition = false; }, {} } } });
    add ({ "positions only on changes", {}, Input::noise, 48000.0, 2, 512, 93.0,
           { { 0.0, [] (host::HostPlayHead& h) { h.reportsOnlyChanges = true; }, {} }, tempoAt (2.2, 131.0), jumpAt (4.0, 1.0) } });
    // Moves that come while the gesture is heard: Offset while a capture runs
    // (the running one plays on, the next is placed), Depth and Shape in both
    // halves and once more while their cross-fade runs, ON back during its fade.
    add ({ "Offset moved during a capture", { { speedID, quarter } }, Input::sweep, 48000.0, 2, 512, 120.0,
           { setAt (0.2, { { offsetID, 40.0f } }), setAt (2.6, { { offsetID, 10.0f } }) } });
    // With blocks of 256, the event at 0.1 s (4800 samples) fires at 4864 and the one at 0.105 s
    // (5040) at 5120, one block later.
    add ({ "Depth and Shape moved during captures", { { speedID, quarter } }, Input::noise, 48000.0, 2, 256, 120.0,
           { setAt (0.1, { { depthID, 30.0f }, { shapeID, 90.0f } }), setAt (0.105, { { depthID, 80.0f } }),
             setAt (1.4, { { shapeID, 5.0f } }) } });
    // With blocks of 128, ON goes off at 2432 and back on at 2688, then off at 57600 and on at
    // 57856: each time 256 samples later.
    add ({ "ON switched back during its fade", {}, Input::sweep, 48000.0, 2, 128, 120.0,
           { setAt (0.05, { { onID, 0.0f } }), setAt (0.054, { { onID, 1.0f } }), setAt (1.2, { { onID, 0.0f } }),
             setAt (1.204, { { onID, 1.0f } }) } });
    add ({ "automation on every axis",
           {}, Input::sweep, 48000.0, 2, 300, 120.0,
           { setAt (0.4, { { onID, 0.0f } }), setAt (0.9, { { onID, 1.0f }, { mixID, 40.0f } }), setAt (1.4, { { sliceID, -60.0f } }),
             setAt (1.9, { { depthID, 20.0f }, { shapeID, 90.0f } }), setAt (2.6, { { speedID, quarter }, { offsetID, 25.0f } }),
             setAt (3.3, { { refreshID, oneBar }, { sliceID, 70.0f } }), setAt (4.1, { { inputID, 9.0f }, { outputID, -3.0f } }),
             setAt (4.9, { { onID, 0.0f }, { mixID, 100.0f } }) } });
    return list;
}
} // namespace

TEST (GoldenRenders, EveryRenderIsWithinOneMillionthOfTheReference)
{
    // The largest allowed absolute difference, per sample, between processor and reference.
    constexpr float tolerance = 1.0e-6f;
    float worst = 0.0f;

    for (const auto& c : cases())
    {
        // Each case renders at its own block size; the block-size test covers other sizes.
        const auto r = render (c, c.blockSize);
        int where = -1;
        const float difference = largestDifference (r.processor, r.reference, where);
        worst = juce::jmax (worst, difference);
        EXPECT_LE (difference, tolerance) << c.name << " (" << nameOf (c.input) << "): the output is " << difference
                                          << " away from the reference's at sample " << where;
        std::cout << "  " << c.name << ": largest difference " << difference << std::endl;
    }

    std::cout << "  largest difference from the reference over every render: " << worst << std::endl;
}

// Only the processor's output is compared here; the reference is not rendered.
TEST (GoldenRenders, BlockSizeChangesNotASingleBit)
{
    // Names must match the case names exactly; a name that matches none is silently skipped.
    const juce::StringArray chosen { "defaults", "worst case 2 BARS", "slice -50", "slice +50", "on off", "mono",
                                     "2 BARS every 1 BAR, offset 20", "shortest capture, 1/64 T every 1/16, 999 BPM" };

    for (const auto& c : cases())
    {
        if (! chosen.contains (c.name))
            continue;

        // 4.5 s at 48 kHz is 216000 samples. Blocks of 13 then end with one of 5, and blocks of
        // 3000 divide it exactly.
        constexpr double seconds = 4.5;
        const auto reference = render (c, 512, false, seconds).processor;
        for (const int blockSize : { 1, 13, 256, 3000 })
        {
            const auto other = render (c, blockSize, false, seconds).processor;
            bool same = true;
            for (int ch = 0; ch < c.channels; ++ch)
                same = same && std::memcmp (other.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * (size_t) reference.getNumSamples()) == 0;
            EXPECT_TRUE (same) << c.name << ": blocks of " << blockSize << " differ from blocks of 512";
        }
    }
}
