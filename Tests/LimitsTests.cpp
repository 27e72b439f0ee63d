// What the plug-in does at the edges of tempo, sample rate and block size
// (docs/limits.md): tempos outside 20 to 999 BPM, sample rates no interface
// offers, and block sizes no host should announce.

#include "HostDriver.h"
#include "BinaryData.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Engine = Spindrel<float>;
constexpr auto infinity = std::numeric_limits<double>::infinity();
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

TarnlowSpindrelAudioProcessor& processorOf (host::HostDriver& driver)
{
    return dynamic_cast<TarnlowSpindrelAudioProcessor&> (*driver.processor());
}

void setPlain (host::HostDriver& driver, const juce::String& id, float plain)
{
    auto* parameter = driver.findParameter (id);
    driver.setParameter (id, parameter->convertTo0to1 (plain));
}

juce::AudioBuffer<float> noise (int channels, int numSamples, int seed = 5)
{
    juce::AudioBuffer<float> audio (channels, numSamples);
    juce::Random random (seed);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    return audio;
}

// A capture's length: the division at the engine's tempo, in single precision, truncated.
int expectedLength (float bpm, int division, float sampleRate)
{
    return (int) (60.0f / bpm * (float) Parameters::noteDivisions[(size_t) division].beats * sampleRate);
}

// A cycle's length from a boundary: the sample nearest the next one.
int expectedCycleLength (float bpm, int division, double sampleRate)
{
    return (int) std::floor (60.0 / (double) bpm * Parameters::noteDivisions[(size_t) division].beats * sampleRate + 0.5);
}

void expectFiniteAndInRange (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)) && std::abs (audio.getSample (ch, i)) <= 1.0f)
                << "channel " << ch << " sample " << i << " is " << audio.getSample (ch, i);
}
} // namespace

//==============================================================================
// A tempo that is missing, not finite or not above zero plays at 120 BPM; any
// other is held to [20, 999] BPM, and the cycle takes its length from that.
TEST (Limits, HostTemposAreReplacedOrHeldInRange)
{
    struct Case
    {
        const char* what;
        bool hasPosition;
        std::optional<double> hostBpm;
        float engineBpm;
    };

    const Case cases[] = {
        { "no position", false, 90.0, 120.0f },  { "no tempo", true, {}, 120.0f },
        { "0 BPM", true, 0.0, 120.0f },          { "-120 BPM", true, -120.0, 120.0f },
        { "NaN", true, notANumber, 120.0f },            { "+infinity", true, infinity, 120.0f },
        { "-infinity", true, -infinity, 120.0f },     { "0.5 BPM", true, 0.5, 20.0f },
        { "1e-300 BPM", true, 1.0e-300, 20.0f }, { "19.99 BPM", true, 19.99, 20.0f },
        { "20 BPM", true, 20.0, 20.0f },         { "999 BPM", true, 999.0, 999.0f },
        { "1000 BPM", true, 1000.0, 999.0f },    { "100000 BPM", true, 100000.0, 999.0f },
    };

    for (const auto& c : cases)
    {
        host::HostDriver driver;
        driver.instantiate();
        driver.prepare (48000.0, 512);
        driver.playHead().transport = { c.hasPosition, c.hostBpm, true };

        auto block = noise (2, 512);
        driver.process (block);

        const auto& engine = processorOf (driver).engine;
        EXPECT_EQ (engine.bpm(), c.engineBpm) << c.what;
        EXPECT_EQ (engine.cycleLength(), expectedCycleLength (c.engineBpm, Parameters::defaultRefreshIndex, 48000.0)) << c.what;
        EXPECT_EQ (engine.capture().length(), expectedLength (c.engineBpm, Parameters::defaultSpeedIndex, 48000.0f)) << c.what;
        expectFiniteAndInRange (block);
    }
}

//==============================================================================
// The longest capture, "2 BARS" at 20 BPM, is 24 s of audio per channel. Up to
// 384 kHz it fits; no row ever exceeds 2^24 samples (64 MB), so at higher
// rates the slowest divisions keep the capture at its previous length.
TEST (Limits, CaptureMemoryStaysWithinItsBound)
{
    struct Case
    {
        double sampleRate;
        int expectedRow; // "2 BARS" at 20 BPM, or the length it had before when that is too long
    };

    const Case cases[] = {
        { 48000.0, 1152000 },
        { 384000.0, 9216000 },
        { 768000.0, expectedLength (120.0f, Parameters::defaultSpeedIndex, 768000.0f) },
    };

    for (const auto& c : cases)
    {
        host::HostDriver driver;
        driver.instantiate();
        driver.prepare (c.sampleRate, 512);
        driver.playHead().transport = { true, 0.5, false }; // stopped: the cycle restarts at the new tempo at once

        setPlain (driver, speedID, 19.0f); // "2 BARS"
        auto block = noise (2, 512);
        driver.process (block);

        const auto& capture = processorOf (driver).engine.capture().audio();
        EXPECT_EQ (capture.getNumSamples(), c.expectedRow) << c.sampleRate << " Hz";
        EXPECT_LE (capture.getNumSamples(), Engine::maximumCaptureLength) << c.sampleRate << " Hz";
        expectFiniteAndInRange (block);
    }
}

//==============================================================================
// A rate that is not finite or not above zero counts as 44.1 kHz; one above
// 768 kHz is held there (at absurd rates the fade lengths would overflow).
// Every other rate is used as given.
TEST (Limits, SampleRatesAreUsedAsGivenWithinTheirLimits)
{
    struct Case
    {
        double hostRate;
        float engineRate;
    };

    const Case cases[] = {
        { notANumber, 44100.0f },        { -48000.0, 44100.0f }, { 0.0, 44100.0f },       { infinity, 44100.0f },
        { 1.0e300, 768000.0f },   { 1.0e7, 768000.0f },   { 768000.0, 768000.0f }, { 384000.0, 384000.0f },
        { 8000.0, 8000.0f },      { 40.0, 40.0f },        { 1.0, 1.0f },
    };

    for (const auto& c : cases)
    {
        host::HostDriver driver;
        driver.instantiate();
        driver.prepare (48000.0, 256);
        auto first = noise (2, 256);
        driver.process (first);
        driver.prepare (c.hostRate, 256); // re-preparation, as when a session changes rate

        auto& engine = processorOf (driver).engine;
        EXPECT_EQ (engine.sampleRate(), c.engineRate) << "prepared at " << c.hostRate << " Hz";
        EXPECT_EQ (engine.onOffStage().fadeLength(), (int) (c.engineRate * 0.01f)) << "prepared at " << c.hostRate << " Hz";

        auto block = noise (2, 4096);
        driver.process (block);
        expectFiniteAndInRange (block);
    }
}

//==============================================================================
// A division shorter than one sample (possible only below about 400 Hz)
// leaves the capture at its previous length. Straight after preparation that
// length is zero, and the effect passes the signal through: a playing
// transport then sounds exactly like a stopped one.
TEST (Limits, ZeroLengthCapturePassesThrough)
{
    const auto render = [] (bool playing)
    {
        host::HostDriver driver;
        driver.instantiate();
        setPlain (driver, speedID, 0.0f); // "1/64 T": under a sample at 40 Hz and 120 BPM
        setPlain (driver, refreshID, 0.0f);
        driver.prepare (40.0, 64);
        driver.playHead().transport = { true, 120.0, playing };

        auto audio = noise (2, 400);
        host::renderInBlocks (driver, audio, 64);
        EXPECT_EQ (processorOf (driver).engine.capture().length(), 0);
        return audio;
    };

    const auto playing = render (true);
    const auto stopped = render (false);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < playing.getNumSamples(); ++i)
            ASSERT_EQ (playing.getSample (ch, i), stopped.getSample (ch, i))
                << "channel " << ch << " sample " << i << ": a zero-length capture must pass the signal through";
}

//==============================================================================
// A host may announce a block size of zero, a negative one or an absurd one.
// Preparation never throws, and the output is the same as after an honest
// preparation, since larger blocks are worked through in slices.
TEST (Limits, AnnouncedBlockSizesDoNotMatter)
{
    const auto render = [] (int announced)
    {
        host::HostDriver driver;
        driver.instantiate();
        auto& processor = processorOf (driver);
        processor.setRateAndBufferSizeDetails (48000.0, announced);
        EXPECT_NO_THROW (processor.prepareToPlay (48000.0, announced)) << "announced " << announced;

        auto audio = noise (2, 48000);
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += 3000)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, 3000);
            processor.processBlock (block, midi);
        }

        return audio;
    };

    const auto honest = render (3000);

    for (const int announced : { 0, -5, 1, 1 << 30, std::numeric_limits<int>::max() })
    {
        const auto output = render (announced);

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (output.getReadPointer (ch), honest.getReadPointer (ch), sizeof (float) * 48000), 0)
                << "announced block size " << announced << " changed channel " << ch;
    }
}

//==============================================================================
// What one stereo instance holds, as docs/performance.md states it: capture storage
// reserved at preparation for "2 BARS" (8 beats) at 20 BPM, the slowest tempo,
// 24 s per channel at any rate; a working buffer of the announced block size,
// at most 16384 samples; and, only while an editor is open, the panel picture
// decoded at 3200 x 2000 pixels, 4 bytes each (what an open editor holds in all
// is measured by EditorMemory.AnOpenEditorHoldsWhatTheManualSays, which needs
// a display). No speed or tempo then ever grows the storage.
TEST (Limits, MemoryHeldIsWhatTheManualSays)
{
    struct Case { double sampleRate; int reservedPerChannel; int captureBytesStereo; };
    const Case cases[] = {
        { 48000.0, 1152000, 9216000 },
        { 192000.0, 4608000, 36864000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz");
        host::HostDriver driver;
        driver.instantiate();
        driver.prepare (c.sampleRate, 512);
        auto& processor = processorOf (driver);

        EXPECT_EQ (processor.engine.reservedCaptureLength(), c.reservedPerChannel);
        EXPECT_EQ ((int) (2 * sizeof (float)) * processor.engine.reservedCaptureLength(), c.captureBytesStereo);
        EXPECT_EQ (processor.workingBufferLength(), 512);

        setPlain (driver, speedID, 19.0f); // "2 BARS"
        for (const double bpm : { 120.0, 60.0, 20.0 })
        {
            driver.playHead().transport = { true, bpm, false };
            auto block = noise (2, 512);
            driver.process (block);
            EXPECT_EQ (processor.engine.capture().length(), expectedLength ((float) bpm, 19, (float) c.sampleRate)) << bpm << " BPM";
            EXPECT_EQ (processor.engine.reservedCaptureLength(), c.reservedPerChannel) << "the storage grew at " << bpm << " BPM";
        }

        driver.prepare (c.sampleRate, 1 << 20);
        EXPECT_EQ (processorOf (driver).workingBufferLength(), 16384) << "a huge announced block must not size the working buffer";
    }

    for (const auto& [data, size] : { std::pair { BinaryData::SkinOn_png, BinaryData::SkinOn_pngSize },
                                      std::pair { BinaryData::SkinOff_png, BinaryData::SkinOff_pngSize } })
    {
        const auto picture = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        EXPECT_EQ (picture.getWidth() * picture.getHeight() * 4, 25600000);
    }
}
