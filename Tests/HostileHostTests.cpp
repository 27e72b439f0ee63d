// One long, seeded session through the host layer that does everything a
// careless or broken host, project or audio stream might: odd and changing
// block sizes, sample rates and layouts, tempos that make no sense, automation
// on every block, bypass (and its fades), state saved and restored mid-stream, and input full
// of NaN, infinities, denormals and DC. After every block the output must be
// finite and inside [-1, 1], which the final soft clip promises, and every
// restore must give back exactly what was saved.
//
// Reproduce a failure with SPINDREL_HOSTILE_SEED=<seed> (and
// SPINDREL_HOSTILE_STEPS=<n> for a longer or shorter run).

#include "AllocationCounter.h"
#include "CrossFader.h"
#include "HostDriver.h"
#include "ParameterChecks.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

namespace
{
// Tempos a broken host may report; chooseTempo's table uses both, with negative infinity as well.
constexpr auto infinity = std::numeric_limits<double>::infinity();
constexpr auto nanTempo = std::numeric_limits<double>::quiet_NaN();

// An unset or empty variable gives the fallback. Non-numeric text gives whatever getIntValue makes
// of it.
int environmentInt (const char* name, int fallback)
{
    const auto text = juce::SystemStats::getEnvironmentVariable (name, {});
    return text.isNotEmpty() ? text.getIntValue() : fallback;
}

// mixture is kept last: its ordinal (8) serves as the count of the other kinds in inputSample and
// fillInput.
enum class Input { silence, noise, loudNoise, dc, denormals, notANumber, plusInfinity, minusInfinity, mixture };

const char* nameOf (Input i)
{
    switch (i)
    {
        case Input::silence: return "silence";
        case Input::noise: return "full-scale noise";
        case Input::loudNoise: return "noise at +18 dB";
        case Input::dc: return "DC";
        case Input::denormals: return "denormals";
        case Input::notANumber: return "NaN";
        case Input::plusInfinity: return "+infinity";
        case Input::minusInfinity: return "-infinity";
        case Input::mixture: return "a mixture of all";
    }
    return "";
}

// Counters reported when the session ends, showing how much of each hostile event a run actually
// hit.
struct Figures
{
    long blocks = 0, bypassedBlocks = 0, carelessBlocks = 0, countedBlocks = 0;
    long preparations = 0, saves = 0, restores = 0, damagedRestores = 0;
    double secondsOfAudio = 0.0;
};

class HostileSession
{
public:
    // The generator is seeded with the test's seed, so a given seed and step count replay the same
    // choices.
    explicit HostileSession (int seedToUse) : seed (seedToUse), random (seedToUse) {}

    // Runs until done or until a check fails; the gtest failure names the seed and step.
    void run (int numSteps)
    {
        driver.instantiate();
        // The processor is owned by the driver; this raw pointer is only used for inspection and
        // for careless direct calls.
        processor = dynamic_cast<TarnlowSpindrelAudioProcessor*> (driver.processor());
        ASSERT_NE (processor, nullptr);
        reprepare();

        // An ASSERT inside a helper returns only from that helper, so HasFailure stops the session
        // at the first failed step.
        for (step = 0; step < numSteps && ! ::testing::Test::HasFailure(); ++step)
        {
            // Cleared at each step so that where() names only this step's events.
            events.clear();
            hostEvents();
            processOneBlock();
        }
    }

    Figures figures;

private:
    //==============================================================================
    juce::String where() const
    {
        return "seed " + juce::String (seed) + ", step " + juce::String (step) + " (" + events.joinIntoString (", ") + ")";
    }

    bool chance (double p) { return random.nextDouble() < p; }

    template <typename T, size_t n>
    const T& pick (const T (&items)[n]) { return items[(size_t) random.nextInt ((int) n)]; }

    //==============================================================================
    void reprepare()
    {
        static const double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0,
                                        96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
        static const int blockSizes[] = { 1, 16, 64, 128, 256, 512, 1024, 2048, 4096, 8192 };

        // One rate in five is an arbitrary value in [8000, 384000) rather than a standard rate.
        const double rate = chance (0.2) ? 8000.0 + random.nextDouble() * 376000.0 : pick (rates);
        const int maximumBlock = pick (blockSizes);

        if (chance (0.3))
            driver.setChannels (random.nextBool() ? 1 : 2);

        driver.prepare (rate, maximumBlock);
        // Resets the fade bookkeeping. Nothing has been heard yet, and 1 << 30 (1073741824) means
        // no recent bypass, so the post-bypass allowance does not apply.
        heardSincePreparation = false;
        processedSamplesSinceBypassed = 1 << 30;
        ++figures.preparations;
        events.add ("prepared at " + juce::String (rate) + " Hz for " + juce::String (maximumBlock) + " samples");
    }

    void chooseTempo()
    {
        static const double tempos[] = { 0.0, -120.0, nanTempo, infinity, -infinity, 0.5, 100000.0, 1.0e-300, 19.99, 20.0,
                                         59.99, 60.0, 90.0, 120.0, 120.004, 174.0, 240.0, 999.0, 1000.0 };
        auto& transport = driver.playHead().transport;
        // The choice runs from 0 to 23. 0 gives no position, 1 gives no tempo, 2–19 take a tempo
        // from the table, and 20–23 take a random tempo in [20, 300).
        const int choice = random.nextInt (24);

        transport.hasPosition = choice != 0;
        transport.bpm = choice == 1 ? std::optional<double>() : std::optional<double> (pick (tempos));

        if (choice >= 20)
            transport.bpm = 20.0 + random.nextDouble() * 280.0;

        events.add (! transport.hasPosition ? juce::String ("no position")
                    : ! transport.bpm ? juce::String ("no tempo")
                                      : "tempo " + juce::String (*transport.bpm));
    }

    void changeParameter (const juce::String& id)
    {
        float value = random.nextFloat();

        // One change in ten lands exactly on 0 or 1.
        if (chance (0.1))
            value = random.nextBool() ? 0.0f : 1.0f; // the ends, where ranges are limited

        driver.setParameter (id, value);
    }

    void saveOrRestore()
    {
        // The values are recorded together with the bytes, so a later restore can be compared
        // parameter by parameter.
        if (chance (0.02))
        {
            saved = driver.saveState();
            savedValues = checks::parameterValues (*processor);
            ++figures.saves;
            events.add ("saved state");
        }

        // A restore must bring back the saved values, and saving again at once must reproduce the
        // same bytes.
        if (! saved.isEmpty() && chance (0.02))
        {
            driver.restoreState (saved);
            ++figures.restores;
            events.add ("restored state");

            const auto difference = checks::differences (savedValues, checks::parameterValues (*processor));
            ASSERT_TRUE (difference.isEmpty()) << where() << ": the restore did not give back the saved values: " << difference;
            ASSERT_EQ (driver.saveState(), saved) << where() << ": saving right after a restore gave other bytes";
        }

        // A damaged restore is not checked here; the per-block output and fault checks afterwards
        // must still hold.
        if (chance (0.01))
        {
            auto damaged = saved.isEmpty() ? driver.saveState() : saved;

            if (random.nextBool())
                damaged.setSize ((size_t) random.nextInt ((int) damaged.getSize()));

            for (int flips = random.nextInt (4); --flips >= 0 && damaged.getSize() > 0;)
                damaged[random.nextInt ((int) damaged.getSize())] = (char) random.nextInt (256);

            driver.restoreState (damaged);
            ++figures.damagedRestores;
            events.add ("restored damaged state");
        }
    }

    void hostEvents()
    {
        auto& transport = driver.playHead().transport;

        if (chance (0.01))
            reprepare();

        if (chance (0.002))
        {
            // A layout change the host forgets to prepare for.
            driver.setChannels (random.nextBool() ? 1 : 2);
            events.add ("layout changed without preparation");
        }

        if (chance (0.1))
            chooseTempo();

        if (chance (0.05))
        {
            transport.isPlaying = ! transport.isPlaying;
            events.add (transport.isPlaying ? "transport started" : "transport stopped");
        }

        // The chance is 10% while bypassed but 1% otherwise, so bypassed stretches last about ten
        // steps.
        if (chance (driver.isBypassed() ? 0.1 : 0.01)) // short bypassed stretches
        {
            driver.setBypassed (! driver.isBypassed());
            events.add (driver.isBypassed() ? "bypassed" : "bypass off");
        }

        // While this is on, every parameter changes on every step until it toggles off again (2%
        // per step).
        if (chance (0.02))
            automateEveryBlock = ! automateEveryBlock;

        const auto& ids = Parameters::idsInHostOrder();

        if (automateEveryBlock)
        {
            for (const auto* id : ids)
                changeParameter (*id);
            events.add ("all parameters changed");
        }
        else if (chance (0.3))
        {
            const auto& id = *ids[(size_t) random.nextInt ((int) ids.size())];
            changeParameter (id);
            events.add (id + " changed");
        }

        // Runs after the other host events, so a save captures this step's parameter changes
        // before the block plays.
        saveOrRestore();
    }

    //==============================================================================
    int chooseBlockSize()
    {
        // Sizes: 0 (3%), 1 (5%), 2–64 (20%), 32–1024 in powers of two (35%), 1 to the prepared
        // size (30%), and 1–8192 (7%). Several of these can exceed the prepared size.
        const int prepared = driver.preparedBlockSize();
        const int kind = random.nextInt (100);

        if (kind < 3)  return 0;
        if (kind < 8)  return 1;
        if (kind < 28) return 2 + random.nextInt (63);
        if (kind < 63) return 32 << random.nextInt (6);
        if (kind < 93) return 1 + random.nextInt (prepared);
        return 1 + random.nextInt (8192);
    }

    float inputSample (Input kind, float dcLevel)
    {
        switch (kind)
        {
            case Input::silence: return 0.0f;
            case Input::noise: return random.nextFloat() * 2.0f - 1.0f;
            case Input::loudNoise: return (random.nextFloat() * 2.0f - 1.0f) * 8.0f;
            case Input::dc: return dcLevel;
            // A denormal magnitude of denorm_min × 0…999 with a random sign; zero is possible too.
            case Input::denormals: return (random.nextBool() ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) random.nextInt (1000);
            case Input::notANumber: return std::numeric_limits<float>::quiet_NaN();
            case Input::plusInfinity: return std::numeric_limits<float>::infinity();
            case Input::minusInfinity: return -std::numeric_limits<float>::infinity();
            // Each sample draws one of the eight other kinds, so NaN, infinities and noise
            // interleave within a block.
            case Input::mixture: return inputSample ((Input) random.nextInt ((int) Input::mixture), dcLevel);
        }
        return 0.0f;
    }

    void fillInput (juce::AudioBuffer<float>& block)
    {
        if (chance (0.2))
        {
            // The + 1 lets mixture be chosen as well. DC is drawn from [−1.5, 1.5), beyond full
            // scale on purpose.
            input = (Input) random.nextInt ((int) Input::mixture + 1);
            dc = (random.nextFloat() * 2.0f - 1.0f) * 1.5f;
        }

        events.add (nameOf (input));

        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (ch, i, inputSample (input, dc));
    }

    //==============================================================================
    void processOneBlock()
    {
        const int numSamples = chooseBlockSize();
        // Read from the processor, so the block follows layout changes the host made without
        // preparing.
        const int channels = processor->getTotalNumOutputChannels();
        const bool bypassed = driver.isBypassed();

        // Some hosts skip the re-preparation before a larger block; the processor must cope.
        const bool careless = ! bypassed && numSamples > driver.preparedBlockSize() && chance (0.3);
        // A bypassed block is never careless. An oversized block that is not careless is one the
        // host layer prepares for first.
        const bool reprepares = numSamples > driver.preparedBlockSize() && ! careless;

        juce::AudioBuffer<float> block (channels, numSamples);
        fillInput (block);
        // Kept unchanged so the bypass check can compare the output with the input bit for bit.
        const juce::AudioBuffer<float> original (block);
        events.add (juce::String (numSamples) + " samples, " + juce::String (channels) + " channel(s)"
                    + (careless ? ", not prepared for" : "") + (bypassed ? ", bypassed" : ""));

        // Both tempos are read before processing and are used only to name the slowest tempo in
        // the heap-call message.
        const float tempo = processor->transportMemory.peek (&driver.playHead(), driver.sampleRate()).bpm;
        const float engineTempo = processor->engine.bpm(); // a cycle that starts on the first sample uses it
        long heapCalls = 0;

        {
            // Counts heap calls made only while the block is processed.
            const AllocationCounter counter;

            if (careless)
            {
                juce::MidiBuffer midi;
                // Calls the processor directly, skipping the driver's preparation, and then moves
                // the play head itself.
                processor->processBlock (block, midi);
                driver.playHead().advance (numSamples, driver.sampleRate());
            }
            else
            {
                driver.process (block);
            }

            heapCalls = counter.total();
        }

        if (reprepares)
        {
            ++figures.preparations;
            // Mirrors the host layer's re-preparation, so the fade checks start afresh as
            // reprepare() does.
            heardSincePreparation = false; // the host layer prepared again before the block
            processedSamplesSinceBypassed = 1 << 30;
        }

        ++figures.blocks;
        figures.bypassedBlocks += bypassed ? 1 : 0;
        figures.carelessBlocks += careless ? 1 : 0;
        figures.secondsOfAudio += numSamples / driver.sampleRate();

        checkOutput (original, block, bypassed);
        checkSteadyStretch (reprepares, juce::jmin (tempo, engineTempo), heapCalls);

        // A zero-sample block leaves the fade bookkeeping as it was.
        if (numSamples > 0)
        {
            // While bypassed, samples accumulate; a processed block resets the count.
            // processedSamplesSinceBypassed works the other way round.
            bypassedSamplesSinceHeard = bypassed ? bypassedSamplesSinceHeard + numSamples : 0;
            processedSamplesSinceBypassed = bypassed ? 0 : processedSamplesSinceBypassed + numSamples;
            heardSincePreparation = heardSincePreparation || ! bypassed;
        }

        // Parameter and engine invariants are checked after every block, bypassed or not.
        const auto fault = checks::parameterFaults (*processor) + checks::engineFaults (*processor);
        ASSERT_TRUE (fault.isEmpty()) << where() << ": " << fault;
    }

    void checkOutput (const juce::AudioBuffer<float>& original, const juce::AudioBuffer<float>& block, bool bypassed)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            const auto* in = original.getReadPointer (ch);
            const auto* out = block.getReadPointer (ch);

            // The host's bypass hands the input on untouched, whatever it holds,
            // once it has faded in: at most 10 ms after the plug-in's output
            // was last heard (none, when nothing was heard since the last
            // preparation). While it fades, the output is finite and within
            // full scale or the input's own level, whichever is larger (or
            // already the input itself, where a fade that began part-way
            // ended sooner).
            if (bypassed)
            {
                // With a 480-sample fade, the first bypassed 512-sample block after a heard block
                // gets fadeLeft 480, and samples 480–511 must equal the input. The next block has
                // fadeLeft 0.
                const int fadeLeft = heardSincePreparation ? juce::jmax (0, tenMilliseconds() - bypassedSamplesSinceHeard) : 0;
                const int faded = juce::jmin (fadeLeft, block.getNumSamples());

                // The memcmp alternative accepts a NaN or an infinity passed straight through,
                // which == would reject.
                for (int i = 0; i < faded; ++i)
                    ASSERT_TRUE ((std::isfinite (out[i]) && std::abs (out[i]) <= juce::jmax (1.0f, std::isfinite (in[i]) ? std::abs (in[i]) : 1.0f))
                                 || std::memcmp (&in[i], &out[i], sizeof (float)) == 0)
                        << where() << ": channel " << ch << " sample " << i << " of the bypass fade is " << out[i]
                        << " (input " << in[i] << ")";

                // Compared byte for byte, so NaN payloads and the sign of zero must survive the
                // bypass too.
                ASSERT_EQ (std::memcmp (in + faded, out + faded, sizeof (float) * (size_t) (block.getNumSamples() - faded)), 0)
                    << where() << ": a bypassed block changed channel " << ch << " after the first " << faded
                    << " samples (the fade)";
                continue;
            }

            // Within 10 ms after a bypass the output fades from the input,
            // which may run hotter than full scale.
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out[i])
                             && (std::abs (out[i]) <= 1.0f
                                 || (processedSamplesSinceBypassed + i < tenMilliseconds() && std::isfinite (in[i]) && std::abs (out[i]) <= std::abs (in[i]))))
                    << where() << ": channel " << ch << " sample " << i << " is " << out[i]
                    << " (input " << in[i] << "); the output must be finite and within [-1, 1]";
        }
    }

    // Taken from CrossFader at the current rate, so the fade allowance follows every rate change.
    int tenMilliseconds() const
    {
        CrossFader fader;
        fader.sampleRate = (float) driver.sampleRate();
        return fader.length();
    }

    // Between preparations (same rate, same block size) the audio thread makes no
    // heap call, at any tempo: preparation reserves for the slowest.
    void checkSteadyStretch (bool reprepared, float slowestTempo, long heapCalls)
    {
        // A re-prepared block is exempt because preparation may allocate. Careless oversized
        // blocks are still counted and must not allocate.
        if (reprepared)
            return;

        ++figures.countedBlocks;
        ASSERT_EQ (heapCalls, 0) << where() << ": the audio thread made " << heapCalls << " heap call(s) in a steady stretch"
                                 << " (slowest tempo " << slowestTempo << " BPM)";
    }

    //==============================================================================
    const int seed;
    juce::Random random;
    host::HostDriver driver;
    TarnlowSpindrelAudioProcessor* processor = nullptr;
    int step = 0;
    juce::StringArray events;

    Input input = Input::noise;
    float dc = 0.5f;
    bool automateEveryBlock = false;
    bool heardSincePreparation = false;  // a processed block since the last preparation
    int bypassedSamplesSinceHeard = 0;   // bypassed samples since the last processed block
    // Starts at 1 << 30, standing for "long ago", so no fade allowance applies before the first
    // bypass.
    int processedSamplesSinceBypassed = 1 << 30; // processed samples since the last bypassed block
    // Empty until the first save; saveOrRestore restores only once this holds something.
    juce::MemoryBlock saved;
    std::vector<float> savedValues;
};
} // namespace

TEST (HostileHost, SurvivesALongRandomisedSession)
{
    // The environment overrides the seed and step count, so a failure's seed can be replayed.
    const int seed = environmentInt ("SPINDREL_HOSTILE_SEED", 20261213);
    const int steps = environmentInt ("SPINDREL_HOSTILE_STEPS", 20000);

    HostileSession session (seed);
    // Stops early at the first failure, so the figures below then cover only the steps that ran.
    session.run (steps);

    const auto& f = session.figures;
    std::cout << "hostile session (seed " << seed << "): " << f.blocks << " blocks, "
              << juce::String (f.secondsOfAudio, 1) << " s of audio, " << f.preparations << " preparations, "
              << f.bypassedBlocks << " bypassed and " << f.carelessBlocks << " unprepared-for blocks, "
              << f.saves << " saves, " << f.restores << " restores, " << f.damagedRestores << " damaged restores, "
              << f.countedBlocks << " blocks checked for heap calls" << std::endl;

    // Recorded as test properties, so the run's size appears in gtest's report.
    RecordProperty ("blocks", (int) f.blocks);
    RecordProperty ("secondsOfAudio", juce::String (f.secondsOfAudio, 1).toStdString());
}
