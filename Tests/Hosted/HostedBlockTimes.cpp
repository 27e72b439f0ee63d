// A measurement, not a test: what the first block after preparation costs in
// each built bundle, loaded through JUCE's hosting as a host loads it, against
// the median and the dearest of the blocks after it, at the slowest tempos
// with the longest captures. It asserts nothing (timings on a shared machine
// prove nothing); run it by hand:
//
//   build/Tests/Hosted/HostedPluginTests_artefacts/Release/HostedPluginTests \
//       --gtest_also_run_disabled_tests --gtest_filter='*BlockTimes*'
//
// docs/performance.md quotes what it printed.

#include "HostedFormats.h"
#include "OwnParameters.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <vector>

namespace hosted
{
namespace
{
    double threadMicroseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
    }
} // namespace

class HostedBlockTimes : public HostedPlugin {};

TEST_P (HostedBlockTimes, DISABLED_FirstBlockAgainstTheOthers)
{
    constexpr int blockSize = 256;

    for (const double bpm : { 20.0, 59.9, 60.0 })
        for (const double rate : { 48000.0, 192000.0 })
        {
            host::HostDriver driver (hostedFactory());
            auto& instance = driver.instantiate();
            driver.setChannels (2);
            automate (*findByName (instance, "Speed"), 1.0f); // "2 BARS"
            automate (*findByName (instance, "Refresh"), 1.0f);
            driver.prepare (rate, blockSize);
            driver.playHead().transport.bpm = bpm;

            juce::AudioBuffer<float> block (2, blockSize);
            juce::Random noise (3);
            std::vector<double> times;

            for (int b = 0; b < (int) (4.0 * rate / blockSize); ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, noise.nextFloat() - 0.5f);

                const double before = threadMicroseconds();
                driver.process (block);
                times.push_back (threadMicroseconds() - before);
            }

            const double first = times.front();
            std::vector<double> rest (times.begin() + 1, times.end());
            std::nth_element (rest.begin(), rest.begin() + (std::ptrdiff_t) (rest.size() / 2), rest.end());
            const double median = rest[rest.size() / 2];
            const double worst = *std::max_element (rest.begin(), rest.end());

            std::cout << "  " << GetParam().name << ", 2 BARS at " << bpm << " BPM, " << rate / 1000.0 << " kHz, " << blockSize
                      << "-sample blocks: first " << first << " us = " << first / median << " x the median " << median
                      << " us; dearest later block " << worst << " us = " << worst / median << " x" << std::endl;
        }
}

SPINDREL_INSTANTIATE_FOR_EVERY_FORMAT (HostedBlockTimes);
} // namespace hosted
