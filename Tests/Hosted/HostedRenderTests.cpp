// Through a format wrapper the plug-in must sound exactly as it does when our
// host layer drives the processor directly: same input, same parameters, same
// play head and block size give the same samples, bit for bit.

#include "HostedFormats.h"
#include "OwnParameters.h"

namespace hosted
{
namespace
{
    constexpr double sampleRate = 48000.0;

    juce::AudioBuffer<float> testSignal (int numChannels)
    {
        juce::AudioBuffer<float> signal (numChannels, (int) sampleRate * 3);
        juce::Random noise (8);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
            {
                const auto phase = juce::MathConstants<double>::twoPi * (220.0 + 110.0 * ch) * i / sampleRate;
                signal.setSample (ch, i, (float) (0.5 * std::sin (phase)) + 0.05f * (noise.nextFloat() - 0.5f));
            }

        return signal;
    }

    // Away from the defaults, with a short cycle so that three seconds hold many gestures.
    const std::pair<const char*, float> settings[] = {
        { "Speed", 10.0f / 19.0f }, { "Refresh", 13.0f / 19.0f }, { "Depth", 0.7f },   { "Shape", 0.3f },
        { "Offset", 0.1f },         { "Slice", 0.3f },            { "Input", 0.5625f }, { "Mix", 0.8f },
    };

    juce::AudioBuffer<float> render (host::HostDriver& driver, int numChannels, int blockSize,
                                     const host::BlockTransport& transport)
    {
        auto& instance = driver.instantiate();
        EXPECT_TRUE (driver.setChannels (numChannels)) << numChannels << " channels refused";
        driver.prepare (sampleRate, blockSize);

        for (const auto& [name, normalised] : settings)
            if (auto* parameter = findByName (instance, name))
                automate (*parameter, normalised);
            else
                ADD_FAILURE() << "no parameter " << name;

        driver.playHead().transport = transport;
        driver.playHead().timeInSamples = 0;

        auto audio = testSignal (numChannels);
        host::renderInBlocks (driver, audio, blockSize);

        // Wrappers report latency from what the plug-in says while it runs.
        EXPECT_EQ (instance.getLatencySamples(), 0) << "latency reported while playing";
        return audio;
    }

    // Bit-identical: no tolerance. Names the first sample that differs.
    ::testing::AssertionResult identical (const juce::AudioBuffer<float>& hosted, const juce::AudioBuffer<float>& reference)
    {
        if (hosted.getNumChannels() != reference.getNumChannels() || hosted.getNumSamples() != reference.getNumSamples())
            return ::testing::AssertionFailure() << "hosted output has " << hosted.getNumChannels() << " x "
                                                 << hosted.getNumSamples() << " samples, the reference "
                                                 << reference.getNumChannels() << " x " << reference.getNumSamples();

        for (int ch = 0; ch < reference.getNumChannels(); ++ch)
            for (int i = 0; i < reference.getNumSamples(); ++i)
                if (hosted.getSample (ch, i) != reference.getSample (ch, i))
                    return ::testing::AssertionFailure()
                           << "first difference at channel " << ch << ", sample " << i << ": hosted "
                           << hosted.getSample (ch, i) << ", reference " << reference.getSample (ch, i);

        return ::testing::AssertionSuccess();
    }
} // namespace

class HostedRender : public HostedPlugin {};

TEST_P (HostedRender, OutputIsBitIdenticalToTheProcessorDrivenDirectly)
{
    struct Case { const char* what; host::BlockTransport transport; };
    const Case transports[] = {
        { "120 BPM, playing", { true, 120.0, true } },
        { "90 BPM, playing", { true, 90.0, true } },
        { "120 BPM, stopped", { true, 120.0, false } },
    };

    std::vector<int> channelCounts { 2 };
    if (GetParam().carriesMono)
        channelCounts.push_back (1);

    for (const auto numChannels : channelCounts)
        for (const auto blockSize : { 512, 441 })
            for (const auto& t : transports)
            {
                SCOPED_TRACE (juce::String (t.what) + ", " + juce::String (numChannels) + " channels, blocks of "
                              + juce::String (blockSize));

                host::HostDriver direct; // the processor compiled into this program
                host::HostDriver wrapped (hostedFactory());

                const auto reference = render (direct, numChannels, blockSize, t.transport);
                const auto hosted = render (wrapped, numChannels, blockSize, t.transport);

                ASSERT_FALSE (identical (reference, testSignal (numChannels))) << "the reference left the signal untouched";
                EXPECT_TRUE (identical (hosted, reference));
            }
}

// A session as a producer plays it: stopped first, then rolling from the
// start, a tempo change, and a loop jump back into the middle of a cycle.
// Where the format lets a host send the position only when it changes, the
// hosted plug-in gets it only then; the processor driven directly gets it
// with every block. The gestures must land in the same places, bit for bit.
TEST_P (HostedRender, GesturesLandOnTheHostsGridWhereverThePositionComesFrom)
{
    static constexpr int blockSize = 512;

    const auto session = [&] (host::HostDriver& driver, bool onlyChanges)
    {
        auto& instance = driver.instantiate();
        EXPECT_TRUE (driver.setChannels (2));
        driver.prepare (sampleRate, blockSize);

        for (const auto& [name, normalised] : settings)
            if (auto* parameter = findByName (instance, name))
                automate (*parameter, normalised);

        auto& head = driver.playHead();
        head.reportsOnlyChanges = onlyChanges;
        head.transport = { true, 120.0, false };
        head.ppqPosition = 0.0;

        auto audio = testSignal (2);
        host::renderInBlocks (driver, audio, blockSize, [&head] (juce::int64 blockStart)
        {
            const auto block = blockStart / blockSize;
            if (block == 19)
                head.transport.isPlaying = true;
            if (block == 99)
                head.transport.bpm = 90.0;
            if (block == 157)
                head.ppqPosition = 1.0; // a loop back into the middle of a cycle
        });
        return audio;
    };

    host::HostDriver direct;
    host::HostDriver wrapped (hostedFactory());

    const auto reference = session (direct, false);
    const auto hosted = session (wrapped, GetParam().positionsOnlyOnChanges);
    EXPECT_TRUE (identical (hosted, reference));
}

TEST_P (HostedRender, TheHostsBypassPassesTheInputThroughUntouched)
{
    host::HostDriver wrapped (hostedFactory());
    auto& instance = wrapped.instantiate();
    wrapped.prepare (sampleRate, 512);

    auto* bypass = instance.getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the wrapper offers the host no bypass";
    automate (*bypass, 1.0f);

    // Hosts bypass through the parameter and go on calling the plug-in as usual.
    auto audio = testSignal (2);
    host::renderInBlocks (wrapped, audio, 512);

    EXPECT_TRUE (identical (audio, testSignal (2))) << "bypassed output is not the input";
}

SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT (HostedRender);
} // namespace hosted
