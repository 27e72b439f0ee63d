// How fast the whole chain runs: ten seconds of stereo 48 kHz white noise
// through processBlock at a host block size, reported as a multiple of real time.

#include "HostDriver.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// Each iteration renders ten seconds of 48 kHz stereo, 480000 samples per channel.
constexpr double sampleRate = 48000.0;
constexpr int seconds = 10;

// Seed 1 makes the noise identical on every run, so figures from different runs face the same
// input.
juce::AudioBuffer<float> noise()
{
    std::mt19937 random (1);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    juce::AudioBuffer<float> audio (2, (int) sampleRate * seconds);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, uniform (random));
    return audio;
}

void renderTenSeconds (benchmark::State& state, bool playing)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // The block size comes from the Arg given at registration: 64 or 512 while playing, 512 when
    // stopped.
    const int blockSize = (int) state.range (0);
    const auto input = noise();
    auto audio = input;

    host::HostDriver driver;
    driver.instantiate();
    driver.setChannels (2);
    driver.prepare (sampleRate, blockSize);
    driver.playHead().transport.isPlaying = playing;

    for (auto _ : state)
    {
        // Restoring the unprocessed noise is left out of the time, so every pass starts from the
        // same input instead of the previous pass's output.
        state.PauseTiming();
        audio.makeCopyOf (input, true);
        state.ResumeTiming();

        // prepare already set the largest block size, so the driver never re-prepares inside the
        // timed loop.
        host::renderInBlocks (driver, audio, blockSize);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }

    // Audio seconds rendered per wall-clock second.
    state.counters["xRealTime"] = benchmark::Counter ((double) seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void playingDefaults (benchmark::State& state) { renderTenSeconds (state, true); }
void stoppedTransport (benchmark::State& state) { renderTenSeconds (state, false); }
} // namespace

// UseRealTime times iterations by the wall clock, and the xRealTime rate is taken over that time.
BENCHMARK (playingDefaults)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (stoppedTransport)->Arg (512)->Unit (benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
