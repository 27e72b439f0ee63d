// The threads a host really uses, at once: one automates all ten parameters as
// fast as it can, one saves and restores state, and the audio thread processes.
// Under ThreadSanitizer any data race among them fails the run; everywhere the
// output must stay finite and inside [-1, 1].
//
// SPINDREL_THREADS_SECONDS sets how long the threads run (default 3, for each test).

#include "HostDriver.h"
#include "ParameterChecks.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

TEST (Threads, AutomationStateAndAudioAtOnce)
{
    const auto secondsText = juce::SystemStats::getEnvironmentVariable ("SPINDREL_THREADS_SECONDS", "3");
    const double seconds = juce::jmax (0.1, secondsText.getDoubleValue());

    host::HostDriver driver;
    auto& processor = dynamic_cast<TarnlowSpindrelAudioProcessor&> (driver.instantiate());
    driver.prepare (48000.0, 256);
    driver.playHead().transport.bpm = 128.0;

    std::atomic<bool> stop { false };
    std::atomic<long> automations { 0 }, stateRoundTrips { 0 };

    std::thread automation ([&]
    {
        juce::Random random (1);
        auto parameters = processor.getParameters();

        while (! stop)
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (random.nextFloat());

            ++automations;
        }
    });

    std::thread state ([&]
    {
        juce::MemoryBlock previous;
        processor.getStateInformation (previous);

        while (! stop)
        {
            juce::MemoryBlock current;
            processor.getStateInformation (current);
            processor.setStateInformation (previous.getData(), (int) previous.getSize());
            previous = current;
            ++stateRoundTrips;
        }
    });

    juce::Random random (2);
    juce::AudioBuffer<float> block (2, 256);
    long blocks = 0;
    bool outputInRange = true;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end && outputInRange)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        driver.playHead().transport.isPlaying = (blocks / 50) % 4 != 0; // stop now and then

        driver.process (block);
        ++blocks;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                outputInRange = outputInRange && std::isfinite (block.getSample (ch, i)) && std::abs (block.getSample (ch, i)) <= 1.0f;
    }

    stop = true;
    automation.join();
    state.join();

    std::cout << "threads: " << blocks << " blocks, " << automations.load() << " sweeps of all ten parameters, "
              << stateRoundTrips.load() << " state save-and-restores" << std::endl;

    EXPECT_TRUE (outputInRange) << "block " << blocks << " held a sample that is not finite or lies outside [-1, 1]";
    EXPECT_GT (automations.load(), 0);
    EXPECT_GT (stateRoundTrips.load(), 0);

    // Once the threads are quiet, the next block must run with exactly the parameters' values.
    driver.process (block);
    EXPECT_EQ (checks::parameterFaults (processor) + checks::engineFaults (processor), "");
}

// Property: whichever threads change the parameters, once they stop, the next
// processed block runs with every parameter's latest value. A host changes
// them on its audio thread (automation) while the editor changes them on the
// message thread. Here two threads set alternate parameters of the ten (so
// each parameter's latest value is well defined) at the same moment, round
// after round, while blocks are processed; after each round, one more block,
// and the engine's fields must equal the parameters' values. Many short
// rounds, because a value lost to the race shows only at a round's end.
TEST (Threads, ChangesFromTwoThreadsAtOnceAllReachTheNextBlock)
{
    const auto secondsText = juce::SystemStats::getEnvironmentVariable ("SPINDREL_THREADS_SECONDS", "3");
    const double seconds = juce::jmax (0.1, secondsText.getDoubleValue());

    host::HostDriver driver;
    auto& processor = dynamic_cast<TarnlowSpindrelAudioProcessor&> (driver.instantiate());
    driver.prepare (48000.0, 64);
    const auto parameters = processor.getParameters();

    // Each changer waits for the next round, makes its changes, and says so.
    std::atomic<int> round { 0 }, doneInRound { 0 };
    std::atomic<bool> stop { false };

    const auto changer = [&] (int first)
    {
        juce::Random random (first + 1);

        for (int seen = 0;;)
        {
            while (round.load() == seen && ! stop)
                std::this_thread::yield();

            if (stop)
                return;

            seen = round.load();

            for (int i = first; i < parameters.size(); i += 2)
                parameters[i]->setValueNotifyingHost (random.nextFloat());

            ++doneInRound;
        }
    };

    std::thread audioSide (changer, 0), editorSide (changer, 1);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::String fault;
    int rounds = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (fault.isEmpty() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        doneInRound = 0;
        ++round;

        while (doneInRound < 2)
            driver.process (block);

        driver.process (block);
        fault = checks::engineFaults (processor);
        ++rounds;
    }

    stop = true;
    audioSide.join();
    editorSide.join();

    std::cout << "threads: " << rounds << " rounds of changes from two threads at once" << std::endl;
    EXPECT_EQ (fault, "") << "after round " << rounds << " the next block ran with a value other than the parameter's";
}
