// The end of each gesture: where the wet signal leaves the capture (into the
// dry tail, or into a new cycle that cuts the gesture short) it fades over
// 10 ms instead of jumping. Nothing else about the sound may change.

#include "DemoLoop.h"
#include "Gesture.h"
#include "ProcessorRender.h"
#include "Reference/ReferenceChain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <random>
#include <vector>

namespace
{
using testing_render::Settings;

constexpr double rate = 48000.0;
constexpr int fadeLength = 480; // 10 ms at 48 kHz
constexpr int speed1_16 = 7, speed1_8D = 11, quarter = 13, oneBar = 18, twoBars = 19;

// Where each cycle's gesture sits, at a steady tempo, from the engine's own
// rules: cycles start on the sample nearest each multiple of the refresh
// division, and the capture waits out the offset within its cycle.
struct CycleLayout
{
    int captureLength = 0, handOverStart = 0, secondHalfStart = 0;
    double cycleQuarters = 0.0, quartersPerSample = 0.0;
    float offset = 0.0f, slice = 0.0f;

    CycleLayout (const Settings& settings, double bpm, double sampleRate)
    {
        const auto get = [&] (const juce::String& id, float fallback)
        {
            const auto found = settings.find (id);
            return found != settings.end() ? found->second : fallback;
        };

        captureLength = Spindrel<float>::divisionLength ((int) get (speedID, 7), (float) bpm, (float) sampleRate);
        cycleQuarters = Parameters::noteDivisions[(size_t) get (refreshID, 16)].beats;
        quartersPerSample = bpm / 60.0 / sampleRate;
        offset = get (offsetID, 0.0f);
        slice = get (sliceID, 0.0f);

        const Gesture gesture (captureLength, (float) sampleRate, get (depthID, 100.0f), get (shapeID, 50.0f), get (sliceID, 0.0f));
        handOverStart = gesture.handOverStart;
        secondHalfStart = juce::jmax (0, handOverStart);
        while (secondHalfStart < captureLength && gesture.isFirstHalf (secondHalfStart))
            ++secondHalfStart;
    }

    struct Cycle
    {
        int start, end, captureStart;
    };

    // Every cycle that starts before numSamples.
    std::vector<Cycle> cycles (int numSamples) const
    {
        std::vector<Cycle> all;
        const auto boundary = [this] (int k) { return (int) std::floor ((double) k * cycleQuarters / quartersPerSample + 0.5); };

        for (int k = 0; boundary (k) < numSamples; ++k)
        {
            const int start = boundary (k), end = boundary (k + 1);
            int wait = 0;
            while (offset / 100.0f * (float) (end - start - 1) > (float) wait)
                ++wait;
            all.push_back ({ start, end, start + wait });
        }
        return all;
    }

    static void mark (std::vector<bool>& window, int from, int to)
    {
        for (int i = juce::jmax (0, from); i < juce::jmin (to, (int) window.size()); ++i)
            window[(size_t) i] = true;
    }

    // The 10 ms hand-over from voice A to voice B in the middle of each capture.
    std::vector<bool> handOverWindows (int numSamples) const
    {
        std::vector<bool> window ((size_t) numSamples, false);
        for (const auto& c : cycles (numSamples))
            mark (window, c.captureStart + juce::jmax (0, handOverStart), juce::jmin (c.captureStart + juce::jmax (0, handOverStart) + fadeLength, c.end));
        return window;
    }

    // The hand-over's second half, where voice A rests: the one place where
    // the resting place of voice A is heard.
    // With a positive slice the first 10 ms of each capture, which stay dry
    // now rather than fading from the effect to the dry signal.
    std::vector<bool> positiveSliceStartWindows (int numSamples) const
    {
        std::vector<bool> window ((size_t) numSamples, false);
        if (slice > 0.005f)
            for (const auto& c : cycles (numSamples))
                mark (window, c.captureStart, juce::jmin (c.captureStart + fadeLength, c.end));
        return window;
    }

    std::vector<bool> restingVoiceAWindows (int numSamples) const
    {
        std::vector<bool> window ((size_t) numSamples, false);
        for (const auto& c : cycles (numSamples))
            mark (window, c.captureStart + secondHalfStart, juce::jmin (c.captureStart + juce::jmax (0, handOverStart) + fadeLength, c.end));
        return window;
    }

    // Where the wet signal leaves the capture: the first tail sample, and a
    // cycle start while the capture (or its landing) was heard.
    std::vector<int> landingStarts (int numSamples) const
    {
        std::vector<int> starts;
        const auto add = [&] (int from)
        {
            if (from < numSamples)
                starts.push_back (from);
        };

        for (const auto& c : cycles (numSamples))
        {
            const int tailStart = c.captureStart + captureLength - 1; // the capture runs N - 1 samples

            if (captureLength >= 2 && tailStart < c.end)
                add (tailStart);

            const bool captureHeardAtEnd = captureLength >= 2 && c.captureStart <= c.end - 1 && c.end - 1 < tailStart;
            const bool landingHeardAtEnd = captureLength >= 2 && tailStart <= c.end - 1 && c.end - 1 < tailStart + fadeLength;
            if (captureHeardAtEnd || landingHeardAtEnd)
                add (c.end);
        }
        return starts;
    }

    // The 10 ms after each landing.
    std::vector<bool> landingWindows (int numSamples) const
    {
        std::vector<bool> window ((size_t) numSamples, false);
        for (const int from : landingStarts (numSamples))
            mark (window, from, from + fadeLength);
        return window;
    }
};

float largestStep (const juce::AudioBuffer<float>& audio, const std::vector<bool>& skip, int* where = nullptr)
{
    float largest = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (skip.empty() || ! (skip[(size_t) i] && skip[(size_t) i - 1]))
                if (const float step = std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)); step > largest)
                {
                    largest = step;
                    if (where != nullptr)
                        *where = i;
                }
    return largest;
}

enum class Signal { sine220, sine55, demo };

juce::AudioBuffer<float> signal (Signal s, double seconds)
{
    switch (s)
    {
        case Signal::sine220: return testing_render::sine (220.0, 0.5f, seconds);
        case Signal::sine55: return testing_render::sine (55.0, 0.5f, seconds);
        case Signal::demo: return DemoLoop::synthesise();
    }
    return {};
}

const char* nameOf (Signal s) { return s == Signal::sine220 ? "220 Hz sine" : s == Signal::sine55 ? "55 Hz sine" : "demo loop"; }

struct Setting
{
    const char* name;
    Settings settings;
};

// Built when asked for: the parameter IDs are globals of another file.
std::vector<Setting> stepSettings()
{
    return {
        { "defaults", {} },
        { "speed 1/8 D", { { speedID, (float) speed1_8D } } },
        { "speed 1/4", { { speedID, (float) quarter } } },
        { "speed 2 BARS, refresh 1 BAR (cut off)", { { speedID, (float) twoBars }, { refreshID, (float) oneBar } } },
        { "shape 0", { { shapeID, 0.0f } } },
        { "speed 1/4, shape 0", { { speedID, (float) quarter }, { shapeID, 0.0f } } },
        { "shape 100, depth 0", { { shapeID, 100.0f }, { depthID, 0.0f } } },
    };
}
} // namespace

// The largest step between neighbouring output samples anywhere, the hand-over
// in the middle of each capture included, is at most 3 x the dry render's
// largest step (voice B itself ends at up to 2.5 x the original speed).
// Without the landing fade the step where the gesture ends was 29 x the dry
// one; with voice A resting away from where its curve arrived, the hand-over
// stepped by 4 x (220 Hz) to 75 x (55 Hz) half-way through.
TEST (LandingFade, NoStepInTheGestureLargerThanThreeTimesTheDryOnes)
{
    for (const auto s : { Signal::sine220, Signal::sine55, Signal::demo })
    {
        const auto input = signal (s, 6.0);
        const auto dry = testing_render::render (input, { { mixID, 0.0f } });
        const float dryStep = largestStep (dry, {});

        for (const auto& setting : stepSettings())
        {
            const auto wet = testing_render::render (input, setting.settings);

            int where = -1;
            const float step = largestStep (wet, {}, &where);
            std::cout << "  " << nameOf (s) << ", " << setting.name << ": largest step " << step << " at sample " << where
                      << " = " << step / dryStep << " x the dry " << dryStep << std::endl;
            EXPECT_LE (step, 3.0f * dryStep) << nameOf (s) << ", " << setting.name << ": a step of " << step << " at sample "
                                             << where << " against the dry render's " << dryStep;

            // The demo's drums set the dry render's largest step, so look at each landing on its own
            // too: the step into it against the dry render's largest step within 10 ms of it.
            for (const int e : CycleLayout (setting.settings, 120.0, rate).landingStarts (wet.getNumSamples()))
            {
                float dryAround = 0.0f, landingStep = 0.0f;
                for (int ch = 0; ch < wet.getNumChannels(); ++ch)
                {
                    landingStep = juce::jmax (landingStep, std::abs (wet.getSample (ch, e) - wet.getSample (ch, e - 1)));
                    for (int i = juce::jmax (1, e - fadeLength); i < juce::jmin (wet.getNumSamples(), e + fadeLength); ++i)
                        dryAround = juce::jmax (dryAround, std::abs (dry.getSample (ch, i) - dry.getSample (ch, i - 1)));
                }
                EXPECT_LE (landingStep, 3.0f * dryAround) << nameOf (s) << ", " << setting.name << ": the landing at sample " << e
                                                          << " steps by " << landingStep << ", the dry render around it by " << dryAround;
            }
        }
    }
}

namespace
{
// A fingerprint of every output sample outside the landing windows, so that a
// render can be compared with one made before the landing fade existed.
juce::uint64 fingerprintOutside (const juce::AudioBuffer<float>& audio, const std::vector<bool>& skip)
{
    juce::uint64 hash = 14695981039346656037ull;
    const auto add = [&hash] (const void* data, size_t size)
    {
        for (size_t b = 0; b < size; ++b)
        {
            hash ^= static_cast<const unsigned char*> (data)[b];
            hash *= 1099511628211ull;
        }
    };

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! skip[(size_t) i])
            {
                const float v = audio.getSample (ch, i);
                add (&i, sizeof (i));
                add (&v, sizeof (v));
            }
    return hash;
}

juce::AudioBuffer<float> noise (int channels, double seconds, double sampleRate)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-0.7f, 0.7f);
    juce::AudioBuffer<float> audio (channels, (int) (seconds * sampleRate));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, uniform (random));
    return audio;
}
} // namespace

// Outside the 10 ms after each landing, every output sample is bit for bit what
// the engine gave before the landing fade existed. The fingerprints were taken
// from that engine with these same renders. They are checked on the
// per-sample reference (Reference/), which the plug-in's engine matches to within
// 1e-6 (GoldenRenderTests); SPINDREL_PRINT_FINGERPRINTS=1 prints the ones it gives now.
TEST (LandingFade, OutsideTheTenMillisecondsAfterEachLandingNothingChanges)
{
    struct Case
    {
        const char* name;
        Settings settings;
        double bpm, sampleRate;
        int channels;
        juce::uint64 fingerprint;
    };

    const Case cases[] = {
        { "defaults", {}, 120.0, 48000.0, 2, 0xd89c67d472916cfdull },
        { "speed 1/8 D", { { speedID, (float) speed1_8D } }, 120.0, 48000.0, 2, 0x2bd7f8674d5476bull },
        { "slice -50, 97 BPM", { { sliceID, -50.0f } }, 97.0, 48000.0, 2, 0x883ab880d12467b7ull },
        { "slice +50, shape 100, depth 30", { { sliceID, 50.0f }, { shapeID, 100.0f }, { depthID, 30.0f } }, 120.0, 48000.0, 2, 0x3e2153325fac0541ull },
        { "2 BARS every 1 BAR, offset 20, 133 BPM", { { speedID, (float) twoBars }, { refreshID, (float) oneBar }, { offsetID, 20.0f } }, 133.0, 48000.0, 2, 0xe4109f61f5be27ffull },
        { "1/4 every 1/4, offset 50", { { speedID, (float) quarter }, { refreshID, (float) quarter }, { offsetID, 50.0f } }, 120.0, 48000.0, 2, 0x2b1d912f8b8765d1ull },
        { "1/64 T every 1/16, mono 44.1 kHz", { { speedID, 0.0f }, { refreshID, (float) speed1_16 } }, 120.0, 44100.0, 1, 0x5dbc91c3f03b82bbull },
    };

    const bool print = juce::SystemStats::getEnvironmentVariable ("SPINDREL_PRINT_FINGERPRINTS", {}) == "1";

    for (const auto& c : cases)
    {
        const auto input = noise (c.channels, 6.0, c.sampleRate);
        const auto output = renderThroughReference (input, c.settings, c.sampleRate, c.bpm, 300);
        // The windows are 480 samples long; at 44.1 kHz the 441-sample fade lies inside them.
        // Where voice A rests in the hand-over is left out too: it moved to
        // where A's own curve arrives, so as not to step half-way through. So
        // is the start of each capture with a positive slice, which now stays
        // dry instead of opening on the effect.
        const CycleLayout layout (c.settings, c.bpm, c.sampleRate);
        auto skip = layout.landingWindows (output.getNumSamples());
        const auto resting = layout.restingVoiceAWindows (output.getNumSamples());
        const auto sliceStarts = layout.positiveSliceStartWindows (output.getNumSamples());
        for (size_t i = 0; i < skip.size(); ++i)
            skip[i] = skip[i] || resting[i] || sliceStarts[i];
        const auto fingerprint = fingerprintOutside (output, skip);
        if (print)
            std::cout << "  { \"" << c.name << "\" ... 0x" << std::hex << fingerprint << std::dec << "ull }" << std::endl;
        else
            EXPECT_EQ (fingerprint, c.fingerprint) << c.name << ": outside the landing windows the output changed";
    }
}
