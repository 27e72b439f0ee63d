// The audio thread must never allocate or free once prepared, nor make any
// system call: a host's audio callback that waits on the heap, a lock or the
// kernel drops out. These tests count every heap call made on the audio
// thread while blocks are processed and the host changes things around them,
// and trace the system calls of an audio thread.

#include "AllocationCounter.h"
#include "HostDriver.h"
#include "PlainProcessor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>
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

    enum class Habit { stayQuiet, allocateEveryBlock, freeDuringProcessing, growScratch, resizeAudioBuffer };

    explicit ProbeProcessor (Habit h) : habit (h) {}

    void prepareToPlay (double, int maximumBlockSize) override
    {
        scratch.assign ((size_t) maximumBlockSize, 0.0f);
        spare = std::make_unique<float[]> (16);
        audioScratch.setSize (2, maximumBlockSize);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        switch (habit)
        {
            case Habit::stayQuiet: break;
            case Habit::allocateEveryBlock: scratch = std::vector<float> ((size_t) buffer.getNumSamples(), 0.5f); break;
            case Habit::freeDuringProcessing: spare.reset(); break;
            case Habit::growScratch: scratch.resize (scratch.size() + 1); break;
            case Habit::resizeAudioBuffer: audioScratch.setSize (2, audioScratch.getNumSamples() + 1); break;
        }

        buffer.applyGain (0.5f);
    }

private:
    Habit habit;
    std::vector<float> scratch;
    std::unique_ptr<float[]> spare;
    juce::AudioBuffer<float> audioScratch;
};

// Processes blocks through the host layer and counts the audio thread's heap
// calls, preparation excluded. beforeBlock, when given, is what the host does
// on the audio thread before each block (automation, tempo, bypass): it is
// counted too.
long heapCallsWhileProcessing (host::HostDriver& driver, int numBlocks, int blockSize,
                               const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> block (driver.processor()->getTotalNumOutputChannels(), blockSize);
    juce::Random random (7);
    long calls = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        const AllocationCounter counter;

        if (beforeBlock)
            beforeBlock (b);

        driver.process (block);
        calls += counter.total();
    }

    return calls;
}

// Keeps the compiler from eliding an allocation whose result goes unused.
void escape (void* p) { asm volatile ("" : : "g"(p) : "memory"); }

//==============================================================================
// What a host does around the blocks while it plays: automation of any
// parameter, speed and refresh jumping between divisions, the tempo anywhere
// from 20 to 999 BPM (both ends, and 60, included), the transport stopping and
// starting, and its bypass switching on and off (with the fades that brings).
//
// Every speed fits the storage preparation reserves ("2 BARS" at 20 BPM, the
// slowest tempo the engine plays), so no cycle start may allocate.
class BusyHost
{
public:
    BusyHost (host::HostDriver& d, int seed) : driver (d), random (seed)
    {
        const float reservedBeats = Parameters::noteDivisions.back().beats * Spindrel<float>::minimumBpm / Spindrel<float>::reservedDownToBpm;

        for (int i = 0; i < Parameters::numNoteDivisions; ++i)
            if (Parameters::noteDivisions[(size_t) i].beats <= reservedBeats)
                speedsThatFit.push_back (i);
    }

    void changeSomething()
    {
        auto& transport = driver.playHead().transport;

        if (random.nextInt (8) == 0)
        {
            const int pick = random.nextInt (5);
            transport.bpm = pick == 0 ? 20.0 : pick == 1 ? 999.0 : pick == 2 ? 60.0 : 20.0 + random.nextDouble() * 979.0;
        }

        if (random.nextInt (50) == 0)
            transport.isPlaying = ! transport.isPlaying;

        if (random.nextInt (40) == 0)
            driver.setBypassed (! driver.isBypassed());

        if (random.nextInt (4) == 0)
        {
            const auto& ids = Parameters::idsInHostOrder();
            const auto& id = *ids[(size_t) random.nextInt ((int) ids.size())];

            if (id == speedID)
                changeSpeed();
            else
                driver.setParameter (id, random.nextFloat());
        }

        if (random.nextInt (6) == 0)
            changeSpeed();

        if (random.nextInt (6) == 0)
            driver.setParameter (refreshID, random.nextFloat() * 0.7f); // mostly short cycles: more cycle starts
    }

private:
    void changeSpeed()
    {
        const int index = speedsThatFit[(size_t) random.nextInt ((int) speedsThatFit.size())];
        driver.setParameter (speedID, (float) index / (float) (Parameters::numNoteDivisions - 1));
    }

    host::HostDriver& driver;
    juce::Random random;
    std::vector<int> speedsThatFit;
};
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
        { "a JUCE audio buffer resized while processing", ProbeProcessor::Habit::resizeAudioBuffer, false, true },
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

// Property: every way of getting and giving back heap memory is counted, each
// as at least one allocation and (where it gives memory back) one release.
// JUCE's buffers take theirs from malloc and calloc, so a counter that sees
// operator new alone would pass a processor that resizes them every block.
TEST (AllocationChecker, SeesEveryWayOfAllocating)
{
    struct alignas (64) OverAligned { float samples[16]; };

    struct Case
    {
        const char* what;
        std::function<void()> allocateAndRelease;
        bool releases;
    };

    void* heldBack = nullptr; // allocated before the count, for the resizing cases

    const Case cases[] = {
        { "new and delete", [] { auto* p = new int (1); escape (p); delete p; }, true },
        { "new[] and delete[]", [] { auto* p = new float[100]; escape (p); delete[] p; }, true },
        { "over-aligned new and delete", [] { auto* p = new OverAligned(); escape (p); delete p; }, true },
        { "malloc and free", [] { void* p = std::malloc (100); escape (p); std::free (p); }, true },
        { "calloc and free", [] { void* p = std::calloc (10, 10); escape (p); std::free (p); }, true },
        { "realloc of nothing, then free", [] { void* p = std::realloc (nullptr, 100); escape (p); std::free (p); }, true },
        { "realloc growing a block", [&] { heldBack = std::realloc (heldBack, 1 << 20); escape (heldBack); }, false },
        { "aligned_alloc and free", [] { void* p = std::aligned_alloc (64, 256); escape (p); std::free (p); }, true },
        { "posix_memalign and free", [] { void* p = nullptr; if (posix_memalign (&p, 64, 256) == 0) { escape (p); std::free (p); } }, true },
        { "the C library's own allocation (strdup)", [] { char* p = strdup ("spindrel"); escape (p); std::free (p); }, true },
        { "a JUCE heap block, zeroed", [] { juce::HeapBlock<float> b (100, true); escape (b.get()); }, true },
        { "a JUCE audio buffer", [] { juce::AudioBuffer<float> b (2, 512); escape (b.getWritePointer (0)); }, true },
    };

    for (const auto& c : cases)
    {
        heldBack = std::malloc (16);

        long allocations = 0, releases = 0;
        {
            const AllocationCounter counter;
            c.allocateAndRelease();
            allocations = counter.allocations();
            releases = counter.releases();
        }

        std::free (heldBack);

        EXPECT_GT (allocations, 0) << "the checker missed the allocation in " << c.what;
        if (c.releases)
        {
            EXPECT_GT (releases, 0) << "the checker missed the release in " << c.what;
        }
    }
}

//==============================================================================
// Many cycles with speed, refresh and tempo (20 to 999 BPM) moving, the
// transport stopping and starting, the host's bypass fading in and out and
// every other parameter changing: after preparation the audio thread makes no
// heap call at all, neither in the blocks nor in the host's changes between them.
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
        BusyHost busyHost (driver, 1234);

        const auto calls = heapCallsWhileProcessing (driver, numBlocks, c.blockSize, [&] (int) { busyHost.changeSomething(); });

        EXPECT_EQ (calls, 0) << "the audio thread allocated or freed after preparation";
    }
}

// Property: at the slowest tempo the engine plays, which preparation reserves
// for, and just below the 60 BPM it once reserved for, every speed fits the
// capture storage, so no cycle start allocates (docs/performance.md, Memory,
// and docs/limits.md); at exactly 20 BPM "2 BARS" is the longest capture
// there is, the storage's whole length. Several cycles of each division at
// 44.1 to 192 kHz. (Below 60 BPM "2 BARS" used to grow the storage on the
// audio thread: one allocation and a 15 ms block at 48 kHz.)
TEST (RealtimeSafety, AtTheSlowestTempoEverySpeedFitsWithoutAllocating)
{
    constexpr int blockSize = 512;

    for (const double bpm : { (double) Spindrel<float>::minimumBpm, 59.9 })
        for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            for (int speed = 0; speed < Parameters::numNoteDivisions; ++speed)
            {
                // The long divisions are the ones that matter at the high rates: keep the run short there.
                if (rate > 48000.0 && speed < Parameters::numNoteDivisions - 3)
                    continue;

                host::HostDriver driver;
                driver.instantiate();
                driver.setParameter (speedID, (float) speed / (float) (Parameters::numNoteDivisions - 1));
                driver.setParameter (refreshID, 13.0f / 19.0f); // "1/4": a cycle start every 3 s at 20 BPM
                driver.prepare (rate, blockSize);
                driver.playHead().transport.bpm = bpm;

                const auto calls = heapCallsWhileProcessing (driver, (int) (7.0 * rate / blockSize), blockSize);

                EXPECT_EQ (calls, 0) << "speed \"" << Parameters::noteDivisions[(size_t) speed].name << "\" at " << bpm << " BPM and "
                                     << rate << " Hz: the audio thread allocated or freed; the storage reserved at preparation"
                                        " did not hold the capture";
            }
}

//==============================================================================
// System calls: this test program runs again under strace, asked for the probe
// below alone. The probe plays blocks on a thread of its own, between two
// marker calls strace records (writes to no file at all), with the same busy
// host around them; every other line strace records for that thread between
// the markers is a system call made while processing.
namespace
{
const char* const audioThreadBegins = "spindrel: audio thread begins";
const char* const audioThreadEnds = "spindrel: audio thread ends";

void markInTheTrace (const char* text)
{
    [[maybe_unused]] const auto ignored = ::write (-1, text, std::strlen (text));
}

constexpr int probeBlocks = 8000, probeBlockSize = 256;
} // namespace

TEST (RealtimeSafety, DISABLED_SystemCallProbe)
{
    host::HostDriver driver;
    driver.instantiate();
    driver.prepare (48000.0, probeBlockSize);

    juce::AudioBuffer<float> noise (2, 48000), block (2, probeBlockSize);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    BusyHost busyHost (driver, 99);
    const auto playBlock = [&] (int b)
    {
        const int start = (b * probeBlockSize) % (noise.getNumSamples() - probeBlockSize);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, noise, ch, start, probeBlockSize);

        busyHost.changeSomething();
        driver.process (block);
    };

    for (int b = 0; b < 100; ++b) // as a host would, a few blocks before the one traced
        playBlock (b);

    std::thread audio ([&]
    {
        markInTheTrace (audioThreadBegins);
        for (int b = 0; b < probeBlocks; ++b)
            playBlock (b);
        markInTheTrace (audioThreadEnds);
    });
    audio.join();
}

// Property: over 8000 blocks (about 43 s at 48 kHz) with the busy host's
// changes, the audio thread makes no system call: no heap growth, no file or
// console output, no sleep, and no lock that had to wait (a contended mutex
// waits in the kernel). An uncontended lock costs no system call and is not
// seen here.
TEST (RealtimeSafety, AudioThreadMakesNoSystemCall)
{
    const auto strace = juce::File ("/usr/bin/strace");

    if (! strace.existsAsFile())
        GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const juce::TemporaryFile trace ("strace");
    juce::ChildProcess child;
    const juce::StringArray command { strace.getFullPathName(), "-f", "-qq", "-o", trace.getFile().getFullPathName(),
                                      self.getFullPathName(), "--gtest_filter=RealtimeSafety.DISABLED_SystemCallProbe",
                                      "--gtest_also_run_disabled_tests" };
    ASSERT_TRUE (child.start (command));
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);

    juce::StringArray lines;
    lines.addLines (trace.getFile().loadFileAsString());

    if (child.getExitCode() != 0 && output.containsIgnoreCase ("ptrace"))
        GTEST_SKIP() << "strace cannot trace processes here:\n" << output;

    ASSERT_EQ (child.getExitCode(), 0u) << output;

    juce::String audioThread;
    juce::StringArray callsWhileProcessing;
    bool ended = false;

    for (const auto& line : lines)
    {
        const auto thread = line.upToFirstOccurrenceOf (" ", false, false);

        if (audioThread.isEmpty())
        {
            if (line.contains (audioThreadBegins))
                audioThread = thread;
        }
        else if (thread == audioThread)
        {
            if (line.contains (audioThreadEnds))
            {
                ended = true;
                break;
            }

            callsWhileProcessing.add (line);
        }
    }

    ASSERT_TRUE (audioThread.isNotEmpty() && ended) << "the trace holds no markers of the audio thread:\n" << output;

    std::cout << "system calls: " << callsWhileProcessing.size() << " on the audio thread over " << probeBlocks
              << " blocks, " << lines.size() << " in the whole traced run" << std::endl;

    callsWhileProcessing.removeRange (10, callsWhileProcessing.size());
    EXPECT_TRUE (callsWhileProcessing.isEmpty()) << "system calls on the audio thread while processing (first 10):\n"
                                                 << callsWhileProcessing.joinIntoString ("\n");
}
