// The audio thread must never allocate or free once prepared: a host's audio
// callback that waits on the heap drops out. These tests count every heap
// call made on the audio thread while blocks are processed.

#include "AllocationCounter.h"
#include "HostDriver.h"
#include "PlainProcessor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
//==============================================================================
// A deliberately careless processor, to prove that the counter sees what a
// real fault would do on the audio thread, and only there.
class ProbeProcessor : public host::PlainProcessor
{
public:
    using PlainProcessor::processBlock;

    enum class Habit { stayQuiet, allocateEveryBlock, freeDuringProcessing, growScratch };

    explicit ProbeProcessor (Habit h) : habit (h) {}

    void prepareToPlay (double, int maximumBlockSize) override
    {
        scratch.assign ((size_t) maximumBlockSize, 0.0f);
        spare = std::make_unique<float[]> (16);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        switch (habit)
        {
            case Habit::stayQuiet: break;
            case Habit::allocateEveryBlock: scratch = std::vector<float> ((size_t) buffer.getNumSamples(), 0.5f); break;
            case Habit::freeDuringProcessing: spare.reset(); break;
            case Habit::growScratch: scratch.resize (scratch.size() + 1); break;
        }

        buffer.applyGain (0.5f);
    }

private:
    Habit habit;
    std::vector<float> scratch;
    std::unique_ptr<float[]> spare;
};

// Processes blocks through the host layer and counts the audio thread's heap
// calls, preparation excluded.
long heapCallsWhileProcessing (host::HostDriver& driver, int numBlocks, int blockSize,
                               const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> block (driver.processor()->getTotalNumOutputChannels(), blockSize);
    juce::Random random (7);
    long calls = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (beforeBlock)
            beforeBlock (b);

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        const AllocationCounter counter;
        driver.process (block);
        calls += counter.total();
    }

    return calls;
}
} // namespace

//==============================================================================
TEST (AllocationChecker, SeesHeapCallsOnTheAudioThreadAndNoOthers)
{
    struct Case
    {
        const char* what;
        ProbeProcessor::Habit habit;
        bool otherThreadAllocates;
        bool expectCounted;
    };

    const Case cases[] = {
        { "a quiet processor", ProbeProcessor::Habit::stayQuiet, false, false },
        { "a vector built every block", ProbeProcessor::Habit::allocateEveryBlock, false, true },
        { "storage freed while processing", ProbeProcessor::Habit::freeDuringProcessing, false, true },
        { "a scratch buffer grown while processing", ProbeProcessor::Habit::growScratch, false, true },
        { "a quiet processor beside a busy host thread", ProbeProcessor::Habit::stayQuiet, true, false },
    };

    for (const auto& c : cases)
    {
        host::HostDriver driver ([&] { return std::make_unique<ProbeProcessor> (c.habit); });
        driver.instantiate();
        driver.prepare (48000.0, 256);

        std::atomic<bool> stop { false };
        std::thread busyHost;

        if (c.otherThreadAllocates)
            busyHost = std::thread ([&] { while (! stop) std::vector<int> v (64); });

        const auto calls = heapCallsWhileProcessing (driver, 50, 256);

        stop = true;
        if (busyHost.joinable())
            busyHost.join();

        if (c.expectCounted)
            EXPECT_GT (calls, 0) << "the checker missed " << c.what;
        else
            EXPECT_EQ (calls, 0) << "the checker counted heap calls for " << c.what;
    }
}

//==============================================================================
// Many cycles with speed, refresh and tempo (60 to 240 BPM) moving, the
// transport stopping and starting and every other parameter changing: after
// preparation the audio thread makes no heap call at all.
TEST (RealtimeSafety, ProcessBlockNeverAllocatesAfterPreparation)
{
    struct Case
    {
        int channels;
        double sampleRate;
        int blockSize;
    };

    const Case cases[] = { { 2, 48000.0, 512 }, { 1, 44100.0, 64 }, { 2, 96000.0, 4096 }, { 2, 48000.0, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channel(s), " + juce::String (c.sampleRate) + " Hz, blocks of "
                      + juce::String (c.blockSize));

        host::HostDriver driver;
        driver.instantiate();
        ASSERT_TRUE (driver.setChannels (c.channels));
        driver.prepare (c.sampleRate, c.blockSize);

        // About 40 s of audio (4 s in single samples), dozens of cycles at the short refreshes.
        const int numBlocks = juce::jmin (192000, (int) (40.0 * c.sampleRate / c.blockSize));
        juce::Random random (1234);
        auto& transport = driver.playHead().transport;

        const auto calls = heapCallsWhileProcessing (driver, numBlocks, c.blockSize, [&] (int)
        {
            if (random.nextInt (8) == 0)
                transport.bpm = 60.0 + random.nextDouble() * 180.0;
            if (random.nextInt (50) == 0)
                transport.isPlaying = ! transport.isPlaying;
            if (random.nextInt (4) == 0)
            {
                const auto& ids = Parameters::idsInHostOrder();
                driver.setParameter (*ids[(size_t) random.nextInt ((int) ids.size())], random.nextFloat());
            }
            if (random.nextInt (6) == 0)
                driver.setParameter (speedID, random.nextFloat());
            if (random.nextInt (6) == 0)
                driver.setParameter (refreshID, random.nextFloat() * 0.7f); // mostly short cycles: more cycle starts
        });

        EXPECT_EQ (calls, 0) << "processBlock allocated or freed on the audio thread after preparation";
    }
}
