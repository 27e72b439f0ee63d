// What the whole chain costs: ten seconds of pink noise through the real
// processor behind our host layer, block by block with a playing transport,
// case by case.
// Each case reports nanoseconds per channel-sample and the multiple of real
// time; a baseline that only copies, scales and soft-clips the same buffer
// runs in the same process, so the figures can be read as ratios on a busy
// machine. Times are the process's CPU time, which other programs on the
// machine disturb less than the wall clock. --table=FILE also writes the
// figures as a markdown table.

#include "BenchmarkCases.h"
#include "ChainStages.h"
#include "HostDriver.h"
#include "MarkdownTable.h"
#include "PlainProcessor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace
{
constexpr double seconds = 10.0;

// Paul Kellet's economy pink-noise filter over seeded white noise.
juce::AudioBuffer<float> pinkNoise (int channels, int samples)
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> white (-1.0f, 1.0f);
    juce::AudioBuffer<float> audio (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        for (int i = 0; i < samples; ++i)
        {
            const float w = white (random);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            audio.setSample (ch, i, 0.12f * (b0 + b1 + b2 + w * 0.1848f));
        }
    }
    return audio;
}

void report (benchmark::State& state, const BenchmarkCase& c, int samples)
{
    const double channelSamples = (double) samples * c.channels * (double) state.iterations();
    state.counters["ns_per_channel_sample"] = benchmark::Counter (channelSamples * 1.0e-9,
                                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_real_time"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

// Like a host, every block arrives in a buffer of its own: the next samples of
// one second of noise, looped, copied into it. The second stays in the cache,
// as a host's buffers do, so the figures measure the processing rather than
// the memory.
struct LoopedInput
{
    juce::AudioBuffer<float> loop, block;
    juce::int64 position = 0;

    LoopedInput (const BenchmarkCase& c) : loop (pinkNoise (c.channels, (int) c.sampleRate)), block (c.channels, c.blockSize) {}

    juce::AudioBuffer<float>& next (int numSamples)
    {
        const int length = loop.getNumSamples();
        block.setSize (block.getNumChannels(), numSamples, false, false, true);

        for (int done = 0; done < numSamples;)
        {
            const int from = (int) (position % length);
            const int n = juce::jmin (numSamples - done, length - from);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                std::memcpy (block.getWritePointer (ch, done), loop.getReadPointer (ch, from), sizeof (float) * (size_t) n);
            done += n;
            position += n;
        }

        return block;
    }
};

double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

// A host's period has a deadline for every block, so the dearest block counts
// as much as the average: one more pass over the ten seconds, timed block by
// block on this thread's CPU clock (outside the figures above, since reading
// that clock costs a system call), gives the median and the worst block.
template <typename ProcessBlock>
void timeEachBlock (benchmark::State& state, const BenchmarkCase& c, LoopedInput& input, ProcessBlock&& process)
{
    const int total = (int) (c.sampleRate * seconds);
    std::vector<double> blockSeconds;
    blockSeconds.reserve ((size_t) (total / c.blockSize + 1));

    for (int start = 0; start < total; start += c.blockSize)
    {
        auto& block = input.next (juce::jmin (c.blockSize, total - start));
        const double before = threadSeconds();
        process (block);
        blockSeconds.push_back (threadSeconds() - before);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    auto middle = blockSeconds.begin() + (std::ptrdiff_t) (blockSeconds.size() / 2);
    std::nth_element (blockSeconds.begin(), middle, blockSeconds.end());
    state.counters["median_block_us"] = *middle * 1.0e6;
    state.counters["worst_block_us"] = *std::max_element (blockSeconds.begin(), blockSeconds.end()) * 1.0e6;
}

template <typename ProcessBlock>
void runBlocks (benchmark::State& state, const BenchmarkCase& c, ProcessBlock&& process)
{
    LoopedInput input (c);
    const int total = (int) (c.sampleRate * seconds);

    for (auto _ : state)
    {
        for (int start = 0; start < total; start += c.blockSize)
        {
            auto& block = input.next (juce::jmin (c.blockSize, total - start));
            process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
        benchmark::ClobberMemory();
    }

    report (state, c, total);
    timeEachBlock (state, c, input, process);
}

void runBaseline (benchmark::State& state, const BenchmarkCase& c)
{
    const float gain = Spindrel<float>::decibelsToGain (-1.0f);

    runBlocks (state, c, [&] (juce::AudioBuffer<float>& block)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            ChainStages::drive (block.getWritePointer (ch), block.getNumSamples(), gain);
    });
}

// Takes the host's calls and does nothing: what is left is the host layer's own cost.
class NothingProcessor : public host::PlainProcessor
{
public:
    using PlainProcessor::processBlock;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        if (auto* head = getPlayHead())
            benchmark::DoNotOptimize (head->getPosition());
    }
};

void runHostAlone (benchmark::State& state, const BenchmarkCase& c)
{
    host::HostDriver driver ([] { return std::make_unique<NothingProcessor>(); });
    driver.instantiate();
    driver.setChannels (c.channels);
    driver.prepare (c.sampleRate, c.blockSize);

    runBlocks (state, c, [&] (juce::AudioBuffer<float>& block) { driver.process (block); });
}

void runChain (benchmark::State& state, const BenchmarkCase& c)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    host::HostDriver driver;
    auto& processor = dynamic_cast<TarnlowSpindrelAudioProcessor&> (driver.instantiate());
    driver.setChannels (c.channels);

    for (const auto& [id, plain] : c.settings)
    {
        auto* parameter = processor.treeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    driver.prepare (c.sampleRate, c.blockSize);
    driver.playHead().transport.isPlaying = c.playing;
    driver.playHead().transport.bpm = c.bpm;

    // The first block after preparation, on its own: whatever preparation left
    // undone (memory not yet touched, say) shows here.
    {
        LoopedInput first (c);
        auto& block = first.next (c.blockSize);
        const double before = threadSeconds();
        driver.process (block);
        state.counters["first_block_us"] = (threadSeconds() - before) * 1.0e6;
    }

    bool flip = false;
    const auto automate = [&]
    {
        flip = ! flip;
        for (const auto& [id, plain] : { std::pair { mixID, flip ? 60.0f : 100.0f }, std::pair { depthID, flip ? 40.0f : 100.0f },
                                         std::pair { shapeID, flip ? 80.0f : 50.0f } })
        {
            auto* parameter = processor.treeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }
    };

    runBlocks (state, c, [&] (juce::AudioBuffer<float>& block)
    {
        if (c.automated)
            automate();
        driver.process (block);
    });
}
} // namespace

int main (int argc, char** argv)
{
    juce::String tableFile;
    std::vector<char*> arguments;

    for (int i = 0; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument.startsWith ("--table="))
            tableFile = argument.fromFirstOccurrenceOf ("=", false, false);
        else
            arguments.push_back (argv[i]);
    }

    const auto cases = benchmarkCases();

    for (const auto& c : cases)
        benchmark::RegisterBenchmark (c.label().toRawUTF8(), [c] (benchmark::State& state)
                                      {
                                          if (c.baseline)
                                              runBaseline (state, c);
                                          else if (c.hostAlone)
                                              runHostAlone (state, c);
                                          else
                                              runChain (state, c);
                                      })
            ->Unit (benchmark::kMillisecond)
            ->MinTime (1.0);

    int count = (int) arguments.size();
    benchmark::Initialize (&count, arguments.data());

    if (benchmark::ReportUnrecognizedArguments (count, arguments.data()))
        return 1;

    MarkdownTable table (cases);
    benchmark::RunSpecifiedBenchmarks (&table);
    benchmark::Shutdown();

    if (tableFile.isNotEmpty() && ! table.write (juce::File::getCurrentWorkingDirectory().getChildFile (tableFile)))
        return 1;

    return 0;
}
