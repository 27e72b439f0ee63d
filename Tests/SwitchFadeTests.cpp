// Every switch between the effect and the dry signal fades: switching ON back
// while its fade still runs turns the fade round where it stands, and stopping
// the transport in the middle of a gesture lands it as a cut-off gesture lands.

#include "ProcessorRender.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 64;

// Plays a 220 Hz sine at 0.5 (stereo) through a fresh processor in 64-sample
// blocks; before block b, each action keyed b runs.
using Actions = std::multimap<int, std::function<void (host::HostDriver&)>>;

juce::AudioBuffer<float> play (int numBlocks, const Actions& actions)
{
    host::HostDriver driver;
    driver.instantiate();
    driver.setChannels (2);
    driver.prepare (rate, blockSize);

    auto audio = testing_render::sine (220.0, 0.5f, (double) numBlocks * blockSize / rate, rate, 2);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (auto [it, end] = actions.equal_range (b); it != end; ++it)
            it->second (driver);

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
        driver.process (block);
    }
    return audio;
}

std::function<void (host::HostDriver&)> setOn (bool on)
{
    return [on] (host::HostDriver& d) { testing_render::applySettings (*d.processor(), { { onID, on ? 1.0f : 0.0f } }); };
}

std::function<void (host::HostDriver&)> setPlaying (bool playing)
{
    return [playing] (host::HostDriver& d) { d.playHead().transport.isPlaying = playing; };
}

float largestStep (const juce::AudioBuffer<float>& audio, int from, int to, int* where = nullptr)
{
    float largest = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = juce::jmax (1, from); i < juce::jmin (to, audio.getNumSamples()); ++i)
            if (const float step = std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)); step > largest)
            {
                largest = step;
                if (where != nullptr)
                    *where = i;
            }
    return largest;
}

// The dry render's own largest step: the 220 Hz sine through the drive and output stages.
float dryStep()
{
    const auto dry = play (40, { { 0, [] (host::HostDriver& d) { testing_render::applySettings (*d.processor(), { { mixID, 0.0f } }); } } });
    return largestStep (dry, 0, dry.getNumSamples());
}
} // namespace

// ON switched back while its fade runs (64-sample blocks, both ways, after 1
// to 7 blocks): the fade turns round from the gain it has reached, so no
// neighbouring output samples differ by more than 3 x the dry render's
// largest step. Restarting the fade from silence dropped 0.30 to 0 in a sample.
TEST (SwitchFade, OnSwitchedBackWithinItsFadeTurnsRoundWhereItStands)
{
    const float dry = dryStep();

    // At mix 100 the output is the wet signal, so ON alone sets its level.
    // Switching happens in the dry tail of the cycle (from 0.2 s), where the
    // wet signal is the steady sine and any step is the fade's own.
    for (const int blocksBetween : { 1, 2, 4, 7 })
    {
        const int first = 160; // 0.21 s
        const Actions actions { { first, setOn (false) }, { first + blocksBetween, setOn (true) },
                                { first + 20, setOn (false) }, { first + 20 + blocksBetween, setOn (true) },
                                { first + 20 + 2 * blocksBetween, setOn (false) } };
        const auto out = play (first + 40, actions);

        int where = -1;
        const float step = largestStep (out, first * blockSize - 1, out.getNumSamples(), &where);
        EXPECT_LE (step, 3.0f * dry) << "ON switched back after " << blocksBetween << " blocks: a step of " << step << " at sample "
                                     << where << " against the dry render's largest " << dry;
    }
}

// The transport stops in the middle of a gesture (here a quarter of the way
// into the default capture, where voice A brakes): the effect lands over 10 ms
// instead of switching to the dry signal in one sample, and from then on the
// output is what a stopped transport gives, bit for bit.
TEST (SwitchFade, StoppingTheTransportMidGestureLandsTheEffect)
{
    const float dry = dryStep();

    for (const int stopBlock : { 23, 47, 70, 93 }) // into the brake, across the hand-over, into the spin-up
    {
        const auto out = play (stopBlock + 30, { { stopBlock, setPlaying (false) } });
        const auto stoppedAll = play (stopBlock + 30, { { 0, setPlaying (false) } });
        const int stop = stopBlock * blockSize;

        int where = -1;
        const float step = largestStep (out, stop - 1, stop + 600, &where);
        EXPECT_LE (step, 3.0f * dry) << "stopped at sample " << stop << ": a step of " << step << " at sample " << where
                                     << " against the dry render's largest " << dry;

        const int landed = stop + 480;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = landed; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (ch, i), stoppedAll.getSample (ch, i))
                    << "stopped at sample " << stop << ": 10 ms later (sample " << i << ") the output is not the stopped transport's";
    }
}

// The transport starts or stops while ON's stage is not at full gain: switched
// off (at mix 100 the output is silent while playing, and a stopped transport
// passes the driven input), part-way through ON's fade, or waiting for the
// fade-in every preparation starts with (a host plays its first block after
// loading the plug-in with the transport stopped). The switch between what the
// playing and the stopped transport give still fades: no neighbouring output
// samples differ by more than 3 x the dry render's largest step. The blocks
// are chosen so that the 220 Hz sine is near its peak where the switch falls
// (block 151 starts at 44.29 of its periods).
TEST (SwitchFade, StartingOrStoppingTheTransportFadesWhateverONsStageIsDoing)
{
    const float dry = dryStep();

    struct Case
    {
        const char* what;
        Actions actions;
        int from; // the first block of the switch
    };

    const Case cases[] = {
        { "ON on, stopped since loading, playing from block 151", { { 0, setPlaying (false) }, { 151, setPlaying (true) } }, 151 },
        { "ON off, stopped in the dry part of a cycle at block 151", { { 0, setOn (false) }, { 151, setPlaying (false) } }, 151 },
        { "ON off, stopped at block 101, playing again from block 151",
          { { 0, setOn (false) }, { 101, setPlaying (false) }, { 151, setPlaying (true) } },
          151 },
        { "ON switched off at block 149, stopped at block 151 (its fade half-way)", { { 149, setOn (false) }, { 151, setPlaying (false) } }, 149 },
    };

    for (const auto& c : cases)
    {
        const auto out = play (c.from + 40, c.actions);
        int where = -1;
        const float step = largestStep (out, c.from * blockSize - 1, out.getNumSamples(), &where);
        EXPECT_LE (step, 3.0f * dry) << c.what << ": a step of " << step << " at sample " << where << " against the dry render's largest "
                                     << dry;
    }
}
