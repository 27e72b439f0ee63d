// The processor's answers to the host, the copy of parameter values into
// the engine, and the host's bypass.

#include "CrossFader.h"
#include "HostDriver.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <limits>

#if defined(__SSE__) || defined(__x86_64__)
 #include <xmmintrin.h>
#endif

namespace
{
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Every engine field next to the plain value the engine should hold.
void expectEngineMatchesParameters (TarnlowSpindrelAudioProcessor& p)
{
    const auto value = [&] (const juce::String& id) { return p.treeState.getRawParameterValue (id)->load(); };
    const auto& e = p.engine;

    EXPECT_EQ ((bool) e.isOn, value (onID) >= 0.5f);
    EXPECT_EQ ((int) e.speedIndex, (int) value (speedID));
    EXPECT_EQ ((int) e.refreshIndex, (int) value (refreshID));
    EXPECT_EQ ((float) e.depth, value (depthID));
    EXPECT_EQ ((float) e.shape, value (shapeID));
    EXPECT_EQ ((float) e.offset, value (offsetID));
    EXPECT_EQ ((float) e.slice, value (sliceID));
    EXPECT_EQ ((float) e.inputGainDb, value (inputID));
    EXPECT_EQ ((float) e.mix, value (mixID));
    EXPECT_EQ ((float) e.outputGainDb, value (outputID));
}

void setPlain (TarnlowSpindrelAudioProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.treeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}
} // namespace

TEST (ProcessorAnswers, IdentityMidiProgramsTailAndLatency)
{
    TarnlowSpindrelAudioProcessor p;

    EXPECT_EQ (p.getName(), "Spindrel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.setCurrentProgram (3);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");

    setPlain (p, depthID, 0.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST (ProcessorAnswers, BusesAreOneStereoInputAndOutput)
{
    TarnlowSpindrelAudioProcessor p;

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}

TEST (ProcessorAnswers, AcceptsMonoAndStereoInEqualToOutOnly)
{
    TarnlowSpindrelAudioProcessor p;
    using Set = juce::AudioChannelSet;

    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

// The engine's fields are copies of the parameters' values, taken on the audio
// thread at the start of every block, processed, bypassed or empty, and on
// preparation (and on construction, so that a fresh instance agrees with its
// parameters before any block).
TEST (ParameterCopy, AnyOneChangeReachesAllTenAtTheNextBlock)
{
    struct Change { const juce::String* id; float plain; };
    const Change changes[] = {
        { &onID, 0.0f },     { &speedID, 12.0f }, { &refreshID, 3.0f }, { &depthID, 12.5f },  { &shapeID, 80.0f },
        { &offsetID, 40.0f }, { &sliceID, -33.0f }, { &inputID, 6.0f }, { &mixID, 25.0f },  { &outputID, -7.5f },
    };

    enum class Block { processed, bypassed, empty };

    for (const auto kind : { Block::processed, Block::bypassed, Block::empty })
    {
        SCOPED_TRACE (kind == Block::processed ? "processed blocks" : kind == Block::bypassed ? "bypassed blocks" : "empty blocks");
        TarnlowSpindrelAudioProcessor p;

        // The engine's own construction value for shape (0.5) differs from the
        // parameter's default (50): construction must copy it.
        expectEngineMatchesParameters (p);
        EXPECT_EQ ((float) p.engine.shape, 50.0f);

        p.prepareToPlay (48000.0, 64);
        juce::AudioBuffer<float> block (2, kind == Block::empty ? 0 : 64);
        juce::MidiBuffer midi;

        for (const auto& change : changes)
        {
            SCOPED_TRACE (change.id->toStdString());
            setPlain (p, *change.id, change.plain);
            block.clear();

            if (kind == Block::bypassed)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);

            expectEngineMatchesParameters (p);
        }

        setPlain (p, onID, 1.0f);
        setPlain (p, mixID, 100.0f);
        p.prepareToPlay (48000.0, 512);
        expectEngineMatchesParameters (p);
        EXPECT_TRUE (p.engine.isOn);
    }
}

// Property: each block starts from the parameters' own values, whatever the
// engine's fields held before. When the editor and the host's automation
// changed parameters at the same moment, each change's listener rewrote all
// ten fields, and one could overwrite a newer value with an older one it had
// just read; the older value stayed in the engine until that parameter moved
// again. Here the fields hold other values than the parameters, as such a
// lost update leaves them, and the next block must put all ten right.
TEST (ParameterCopy, EachBlockStartsFromTheParametersValuesWhateverTheEngineHeld)
{
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "a bypassed block" : "a processed block");
        TarnlowSpindrelAudioProcessor p;
        p.prepareToPlay (48000.0, 64);

        p.engine.isOn = false;
        p.engine.speedIndex = 2;
        p.engine.refreshIndex = 3;
        p.engine.depth = 1.0f;
        p.engine.shape = 2.0f;
        p.engine.offset = 3.0f;
        p.engine.slice = 4.0f;
        p.engine.inputGainDb = 5.0f;
        p.engine.mix = 6.0f;
        p.engine.outputGainDb = 7.0f;

        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        juce::MidiBuffer midi;

        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);

        expectEngineMatchesParameters (p);
    }
}

TEST (ParameterCopy, PreparationCopiesTheValuesAgain)
{
    TarnlowSpindrelAudioProcessor p;
    p.engine.depth = 1.0f;
    p.engine.shape = 0.5f;
    p.engine.speedIndex = 2;

    p.prepareToPlay (44100.0, 256);
    expectEngineMatchesParameters (p);
}

TEST (HostDriver, WalksTheHostsCallOrderAndPreparesAgainForLargerBlocks)
{
    host::HostDriver driver;
    const auto description = driver.describe();

    EXPECT_EQ (description.name, "Spindrel");
    EXPECT_TRUE (description.acceptsMono);
    EXPECT_TRUE (description.acceptsStereo);
    EXPECT_FALSE (description.acceptsMonoToStereo);
    EXPECT_FALSE (description.acceptsStereoToMono);
    EXPECT_FALSE (description.acceptsMidi);
    EXPECT_FALSE (description.producesMidi);
    EXPECT_EQ (description.latencySamples, 0);
    EXPECT_EQ (description.tailSeconds, 0.0);

    driver.instantiate();
    ASSERT_TRUE (driver.setChannels (1));
    EXPECT_FALSE (driver.setChannels (3));
    driver.prepare (48000.0, 64);
    EXPECT_EQ (driver.numPreparations(), 1);

    juce::AudioBuffer<float> block (1, 64);
    block.clear();
    driver.process (block);
    EXPECT_EQ (driver.numPreparations(), 1);

    juce::AudioBuffer<float> larger (1, 100);
    larger.clear();
    driver.process (larger);
    EXPECT_EQ (driver.numPreparations(), 2);
    EXPECT_EQ (driver.preparedBlockSize(), 100);

    // Bypassed blocks pass the input through untouched once the bypass has
    // faded in (10 ms, 480 samples at 48 kHz: eight blocks).
    driver.setBypassed (true);
    for (int b = 0; b < 8; ++b)
        driver.process (block);
    for (int i = 0; i < 64; ++i)
        block.setSample (0, i, 0.25f * std::sin ((float) i));
    juce::AudioBuffer<float> expected (block);
    driver.process (block);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (block.getSample (0, i), expected.getSample (0, i));

    driver.destroy();
    EXPECT_EQ (driver.processor(), nullptr);
}

// Property: a continuous control changed between two blocks starts to be
// heard in the next block, not earlier and not later: up to the change the
// output is bit for bit the unchanged render's, the block's first sample is
// still the old value (each glide's first step, as with every fade in the
// plug-in) and its second already differs. (The engine reads its fields once
// per block, so this is the latest a change may arrive.) Mix glides to 0 over
// 10 ms, so from there on the output must equal a render at mix 0.
// Most changes fall at sample 4480, in the spin-up of the first gesture (the
// default "1/16" at 120 BPM captures samples 0 to 6000 at 48 kHz); the input
// drive's falls at 6400, after the capture, where the live input is heard
// (inside the capture the voices replay audio driven before the change).
TEST (ParameterCopy, AChangeBetweenBlocksStartsToBeHeardInTheNextBlock)
{
    struct Case { const juce::String* id; float before, after; int changeBlock; };
    const Case cases[] = {
        { &mixID, 100.0f, 0.0f, 70 },  { &depthID, 100.0f, 20.0f, 70 }, { &shapeID, 50.0f, 100.0f, 70 },
        { &inputID, 0.0f, 9.0f, 100 }, { &outputID, 0.0f, -6.0f, 70 },
    };

    constexpr int blockSize = 64, blocks = 120;
    juce::Random random (3);
    juce::AudioBuffer<float> input (2, blockSize * blocks);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, random.nextFloat() - 0.5f);

    // Renders the input block by block, setting id to the value the lambda gives for each block.
    const auto render = [&] (const juce::String& id, const std::function<float (int)>& valueAtBlock)
    {
        host::HostDriver driver;
        driver.instantiate();
        auto& p = dynamic_cast<TarnlowSpindrelAudioProcessor&> (*driver.processor());
        setPlain (p, id, valueAtBlock (0));
        driver.prepare (48000.0, blockSize);

        juce::AudioBuffer<float> output (2, input.getNumSamples());
        juce::AudioBuffer<float> block (2, blockSize);
        for (int b = 0; b < blocks; ++b)
        {
            setPlain (p, id, valueAtBlock (b));
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, b * blockSize, blockSize);
            driver.process (block);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return output;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id->toStdString());
        const int changeBlock = c.changeBlock, changeAt = changeBlock * blockSize;
        const auto steady = render (*c.id, [&] (int) { return c.before; });
        const auto changed = render (*c.id, [&] (int b) { return b < changeBlock ? c.before : c.after; });

        int firstDifference = -1;
        for (int i = 0; i < input.getNumSamples() && firstDifference < 0; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (changed.getSample (ch, i) != steady.getSample (ch, i))
                    firstDifference = i;

        EXPECT_EQ (firstDifference, changeAt + 1) << "the change should first be heard at the second sample of block " << changeBlock;

        if (c.id == &mixID)
        {
            constexpr int glide = 480; // 10 ms at 48 kHz
            const auto dry = render (mixID, [] (int) { return 0.0f; });
            for (int ch = 0; ch < 2; ++ch)
                for (int i = changeAt + glide; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (changed.getSample (ch, i), dry.getSample (ch, i)) << "channel " << ch << " sample " << i;
        }
    }
}

#if defined(__SSE__) || defined(__x86_64__)
// Property: inside a block denormals are flushed to zero (denormal input comes
// out as exact zeros on the dry path), and after it the host's floating-point
// mode is exactly as the host left it, whether the host runs with denormals
// flushed already or not.
TEST (ProcessorAnswers, FlushesDenormalsInsideABlockAndLeavesTheHostsModeAsItWas)
{
    constexpr unsigned int flushFlags = 0x8040;
    const unsigned int original = _mm_getcsr();

    for (const unsigned int hostFlags : { 0u, flushFlags })
    {
        SCOPED_TRACE (hostFlags == 0 ? "host keeps denormals" : "host flushes denormals");
        host::HostDriver driver;
        driver.instantiate();
        setPlain (dynamic_cast<TarnlowSpindrelAudioProcessor&> (*driver.processor()), mixID, 0.0f);
        driver.prepare (48000.0, 64);

        juce::AudioBuffer<float> block (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                block.setSample (ch, i, std::numeric_limits<float>::denorm_min() * (float) (i + 1));

        const unsigned int hostMode = (original & ~flushFlags) | hostFlags;
        _mm_setcsr (hostMode);
        driver.process (block);
        const unsigned int after = _mm_getcsr();
        _mm_setcsr (original);

        EXPECT_EQ (after, hostMode) << "the block changed the host's floating-point mode";
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (block.getSample (ch, i), 0.0f) << "a denormal came through at channel " << ch << " sample " << i;
    }
}
#endif

//==============================================================================
// The host's bypass. Hosts bypass a plug-in that offers no bypass parameter of
// its own (this one offers none) by calling processBlockBypassed instead of
// processBlock: JUCE's VST3 wrapper through the bypass parameter it adds, its
// LV2 wrapper through the lv2:enabled port, our host layer directly.
namespace
{
constexpr int bypassBlockSize = 64;

// trunc (rate x 0.01), as every fade in the plug-in.
int tenMilliseconds (double rate)
{
    CrossFader fader;
    fader.sampleRate = (float) rate;
    return fader.length();
}

juce::AudioBuffer<float> sineAtHalfScale (double rate, int length)
{
    juce::AudioBuffer<float> sine (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            sine.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate + ch));
    return sine;
}

// Renders the input in 64-sample blocks, each bypassed or not as the function says.
juce::AudioBuffer<float> renderWithBypass (const juce::AudioBuffer<float>& input, double rate,
                                           const std::function<void (host::HostDriver&)>& setUp,
                                           const std::function<bool (int block)>& isBypassed)
{
    host::HostDriver driver;
    driver.instantiate();
    setUp (driver);
    driver.prepare (rate, bypassBlockSize);

    juce::AudioBuffer<float> output (input), block (input.getNumChannels(), bypassBlockSize);

    for (int b = 0; b * bypassBlockSize < input.getNumSamples(); ++b)
    {
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, input, ch, b * bypassBlockSize, bypassBlockSize);

        driver.setBypassed (isBypassed (b));
        driver.process (block);

        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            output.copyFrom (ch, b * bypassBlockSize, block, ch, 0, bypassBlockSize);
    }

    return output;
}

// The largest difference between neighbouring samples, and where it lies.
std::pair<float, int> largestStep (const juce::AudioBuffer<float>& audio)
{
    std::pair<float, int> largest { 0.0f, 0 };
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (const float step = std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)); step > largest.first)
                largest = { step, i };
    return largest;
}

struct BypassSetting
{
    const char* what;
    std::function<void (host::HostDriver&)> setUp;
};

const BypassSetting bypassSettings[] = {
    { "transport stopped", [] (host::HostDriver& d) { d.playHead().transport.isPlaying = false; } },
    { "playing, ON off", [] (host::HostDriver& d) { d.setParameter (onID, 0.0f); } },
    { "playing, mix 0", [] (host::HostDriver& d) { d.setParameter (mixID, 0.0f); } },
};
} // namespace

// Property: switching the host's bypass on and off, also part-way through a
// fade, makes no click: no step between neighbouring output samples exceeds
// three times the largest step of the 0.5 sine itself (0.0144 at 220 Hz and
// 48 kHz). Switched in one sample, the bypass stepped by 0.16 to 0.49 here.
// (The settings keep the plug-in's own output smooth, so that any step is the
// switch's.)
TEST (HostBypass, SwitchesWithoutAClick)
{
    constexpr double rate = 48000.0;
    const auto input = sineAtHalfScale (rate, 220 * bypassBlockSize);
    const float bound = 3.0f * largestStep (input).first;

    // On at block 40, off at 80; on at 120 and off again after three blocks
    // (mid fade-out), on again after two (mid fade-in), off at 160.
    const auto bypassed = [] (int b) { return (b >= 40 && b < 80) || (b >= 120 && b < 123) || (b >= 125 && b < 160); };

    for (const auto& setting : bypassSettings)
    {
        const auto output = renderWithBypass (input, rate, setting.setUp, bypassed);
        const auto [step, at] = largestStep (output);

        std::cout << "bypass on and off, " << setting.what << ": largest step " << step << " (the sine's own: " << bound / 3.0f
                  << ")" << std::endl;
        EXPECT_LE (step, bound) << setting.what << ": a step of " << step << " at sample " << at << " (block "
                                << at / bypassBlockSize << "), more than 3 x the sine's own largest step";
    }
}

// A hot input, above full scale as floating-point sessions carry it: the fade
// ends exactly on the input the bypass then passes, so neither end of it steps
// (holding the input's share to full scale left a step of 0.6 there).
TEST (HostBypass, AHotInputFadesWithoutAStep)
{
    constexpr double rate = 48000.0;
    auto input = sineAtHalfScale (rate, 160 * bypassBlockSize);
    input.applyGain (3.2f); // peaks at 1.6
    const float bound = 3.0f * largestStep (input).first;

    const auto output = renderWithBypass (input, rate, bypassSettings[0].setUp, [] (int b) { return b >= 40 && b < 100; });
    const auto [step, at] = largestStep (output);
    EXPECT_LE (step, bound) << "a step of " << step << " at sample " << at << " (block " << at / bypassBlockSize
                            << "), more than 3 x the hot sine's own largest step";
}

// Property: the bypass fades linearly over trunc (rate x 0.01) samples, from
// the plug-in's output to the untouched input when it comes on and back when
// it goes off: sample i of the fade is (1 - i/n) x one + i/n x the other,
// within 1e-6. While it fades in, the plug-in goes on running as if not
// bypassed (its side of the fade is the never-bypassed render, playing
// transport included); once faded in, the input passes bit for bit; before
// the bypass nothing differs. With the transport stopped the output depends on
// each block's input alone, so the fade back is checked there.
TEST (HostBypass, FadesLinearlyOverTenMillisecondsBothWays)
{
    struct Case { double rate; bool playing; };
    const Case cases[] = { { 48000.0, true }, { 48000.0, false }, { 44100.0, true }, { 44100.0, false } };

    constexpr int onAt = 30 * bypassBlockSize, offAt = 60 * bypassBlockSize;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + (c.playing ? "playing" : "transport stopped"));
        const int n = tenMilliseconds (c.rate);
        const auto input = sineAtHalfScale (c.rate, 100 * bypassBlockSize);
        const auto setUp = [&] (host::HostDriver& d) { d.playHead().transport.isPlaying = c.playing; };
        const auto processed = renderWithBypass (input, c.rate, setUp, [] (int) { return false; });
        const auto output = renderWithBypass (input, c.rate, setUp, [] (int b) { return b >= 30 && b < 60; });

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* in = input.getReadPointer (ch);
            const auto* wet = processed.getReadPointer (ch);
            const auto* out = output.getReadPointer (ch);

            for (int i = 0; i < onAt; ++i)
                ASSERT_EQ (out[i], wet[i]) << "channel " << ch << " sample " << i << " changed before the bypass";

            for (int i = 0; i < n; ++i)
            {
                const float t = (float) i / (float) n;
                ASSERT_NEAR (out[onAt + i], (1.0f - t) * wet[onAt + i] + t * in[onAt + i], 1.0e-6f)
                    << "channel " << ch << ", sample " << i << " of the fade to the input";
            }

            for (int i = onAt + n; i < offAt; ++i)
                ASSERT_EQ (out[i], in[i]) << "channel " << ch << " sample " << i << ": the faded-in bypass changed the input";

            if (c.playing)
                continue;

            for (int i = 0; i < n; ++i)
            {
                const float t = (float) i / (float) n;
                ASSERT_NEAR (out[offAt + i], (1.0f - t) * in[offAt + i] + t * wet[offAt + i], 1.0e-6f)
                    << "channel " << ch << ", sample " << i << " of the fade back from the input";
            }

            for (int i = offAt + n; i < input.getNumSamples(); ++i)
                ASSERT_EQ (out[i], wet[i]) << "channel " << ch << " sample " << i << " after the fade back";
        }
    }
}

// Property: after a preparation nothing has been heard yet, so a first block
// that is bypassed passes the input untouched from its first sample (a host
// that loads the plug-in bypassed, or prepares it again while bypassed).
TEST (HostBypass, BypassedFromTheFirstBlockAfterPreparationPassesTheInputUntouched)
{
    constexpr double rate = 48000.0;
    const auto input = sineAtHalfScale (rate, 20 * bypassBlockSize);

    for (const bool processedBefore : { false, true })
    {
        SCOPED_TRACE (processedBefore ? "prepared again after processing" : "bypassed from the start");
        host::HostDriver driver;
        driver.instantiate();
        driver.prepare (rate, bypassBlockSize);

        juce::AudioBuffer<float> block (2, bypassBlockSize);
        if (processedBefore)
        {
            for (int b = 0; b < 10; ++b)
            {
                block.copyFrom (0, 0, input, 0, b * bypassBlockSize, bypassBlockSize);
                block.copyFrom (1, 0, input, 1, b * bypassBlockSize, bypassBlockSize);
                driver.process (block);
            }
            driver.prepare (rate, bypassBlockSize);
        }

        driver.setBypassed (true);
        for (int b = 0; b < 20; ++b)
        {
            block.copyFrom (0, 0, input, 0, b * bypassBlockSize, bypassBlockSize);
            block.copyFrom (1, 0, input, 1, b * bypassBlockSize, bypassBlockSize);
            driver.process (block);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < bypassBlockSize; ++i)
                    ASSERT_EQ (block.getSample (ch, i), input.getSample (ch, b * bypassBlockSize + i))
                        << "block " << b << " channel " << ch << " sample " << i;
        }
    }
}
