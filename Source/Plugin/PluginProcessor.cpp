#include "PluginProcessor.h"

#include "ChainStages.h"
#include "DenormalsOff.h"

#include "PluginEditor.h"

namespace
{
const auto outputTrim = std::pow (10.0f, -0.15f); // fixed -3 dB of headroom

// One channel of the bypass fade: the linear fade of every switch in the
// plug-in, (1 - t) x from + t x to, here with t the input's share, which is
// (first + direction x i) / length at sample i. The input is taken as it is,
// so that the fade ends exactly on what the bypass then passes (a hot input,
// above full scale, included), except that NaN counts as silence and the
// infinities as full scale, so that while the fade lasts the output is finite.
void fadeToInput (float* out, const float* processed, const float* input, int numSamples,
                  int first, int direction, int length) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float t = (float) (first + direction * i) / (float) length;
        const float x = input[i];
        const float heldInput = x != x ? 0.0f : std::isinf (x) ? std::copysign (1.0f, x) : x;
        out[i] = (1.0f - t) * processed[i] + t * heldInput;
    }
}
} // namespace

TarnlowSpindrelAudioProcessor::TarnlowSpindrelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      treeState (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    raw = { treeState.getRawParameterValue (onID),    treeState.getRawParameterValue (speedID),
            treeState.getRawParameterValue (refreshID), treeState.getRawParameterValue (depthID),
            treeState.getRawParameterValue (shapeID), treeState.getRawParameterValue (offsetID),
            treeState.getRawParameterValue (sliceID), treeState.getRawParameterValue (inputID),
            treeState.getRawParameterValue (mixID),   treeState.getRawParameterValue (outputID) };
    copyParametersToEngine();
}

TarnlowSpindrelAudioProcessor::~TarnlowSpindrelAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TarnlowSpindrelAudioProcessor::createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Attributes = juce::AudioParameterFloatAttributes;

    const auto range = [] (float start, float end) { return juce::NormalisableRange<float> (start, end, 0.01f, 1.0f, false); };
    const auto parse = [] (const juce::String& text) { return (float) Parameters::leadingNumber (text); };
    const auto percent = Attributes().withStringFromValueFunction (Parameters::percentText).withValueFromStringFunction (parse);
    const auto decibels = Attributes().withStringFromValueFunction (Parameters::decibelText).withValueFromStringFunction (parse);
    const auto plain = Attributes().withValueFromStringFunction (parse); // standard text, NaN-proof parsing
    const auto names = Parameters::noteDivisionNames();

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { onID, 1 }, onName, true),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { speedID, 1 }, speedName, names, Parameters::defaultSpeedIndex),
                std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { refreshID, 1 }, refreshName, names, Parameters::defaultRefreshIndex),
                std::make_unique<Float> (juce::ParameterID { depthID, 1 }, depthName, range (0.0f, 100.0f), 100.0f, plain),
                std::make_unique<Float> (juce::ParameterID { shapeID, 1 }, shapeName, range (0.0f, 100.0f), 50.0f, plain),
                std::make_unique<Float> (juce::ParameterID { offsetID, 1 }, offsetName, range (0.0f, 100.0f), 0.0f, percent),
                std::make_unique<Float> (juce::ParameterID { sliceID, 1 }, sliceName, range (-100.0f, 100.0f), 0.0f, percent),
                std::make_unique<Float> (juce::ParameterID { inputID, 1 }, inputName, range (-24.0f, 24.0f), 0.0f, decibels),
                std::make_unique<Float> (juce::ParameterID { mixID, 1 }, mixName, range (0.0f, 100.0f), 100.0f, percent),
                std::make_unique<Float> (juce::ParameterID { outputID, 1 }, outputName, range (-24.0f, 24.0f), 0.0f, decibels));
    return layout;
}

const juce::String TarnlowSpindrelAudioProcessor::getName() const { return "Spindrel"; }

void TarnlowSpindrelAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that hands us no usable rate still gets a working (if mistuned)
    // engine; past the highest rate any interface offers, the fade and capture
    // lengths would no longer fit their integers.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 44100.0;

    sampleRate = juce::jmin (sampleRate, Spindrel<float>::maximumSampleRate);

    // Larger blocks are worked through in slices, so an absurd announcement
    // costs nothing.
    const int channels = getTotalNumOutputChannels();
    const int workingLength = juce::jlimit (1, largestWorkingBlock, maximumExpectedSamplesPerBlock);
    workingBuffer.setSize (juce::jmax (1, channels), workingLength, false, true, false);

    preparedSampleRate = sampleRate;
    transportMemory.reset();

    for (auto* ramp : { &inputRamp, &mixRamp, &outputRamp })
        ramp->prepare ((float) sampleRate);

    copyParametersToEngine();
    engine.prepare (sampleRate, channels);

    // The bypass fades like every other switch, over the engine's fade length.
    // Its scratch holds the other side of a fade for both channels the
    // plug-in can have, whatever the layout at this moment.
    CrossFader tenMilliseconds;
    tenMilliseconds.sampleRate = (float) sampleRate;
    bypassFadeLength = juce::jmax (0, tenMilliseconds.length());
    bypassScratch.setSize (juce::jmax (2, channels), juce::jmax (1, bypassFadeLength), false, true, false);
    bypassFadePosition = 0;
    bypassFadeSettled = false;
}

void TarnlowSpindrelAudioProcessor::releaseResources() {}

//==============================================================================
// What the host calls. The chain itself is processChain; around it, the
// parameters' values for the block and the bypass fade.
void TarnlowSpindrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    copyParametersToEngine();

    const int numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    settleBypassFade (false);

    // Coming back from the bypass: the output fades in from the untouched input.
    const int fading = juce::jmin (numSamples, bypassFadePosition);

    if (fading == 0)
    {
        processChain (buffer);
        return;
    }

    const int channels = keepInputForFade (buffer, fading);
    processChain (buffer);

    for (int ch = 0; ch < channels; ++ch)
        fadeToInput (buffer.getWritePointer (ch), buffer.getReadPointer (ch), bypassScratch.getReadPointer (ch), fading,
                     bypassFadePosition, -1, bypassFadeLength);

    bypassFadePosition -= fading;
}

void TarnlowSpindrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    copyParametersToEngine();

    const int numSamples = buffer.getNumSamples();

    if (numSamples > 0)
    {
        settleBypassFade (true);

        // Going into the bypass: the plug-in keeps running on a copy of the
        // input for as long as its output is still heard, and the output
        // fades from it to the input. After that the input passes untouched.
        if (const int fading = juce::jmin (numSamples, bypassFadeLength - bypassFadePosition); fading > 0)
        {
            const int channels = keepInputForFade (buffer, fading);
            juce::AudioBuffer<float> processed (bypassScratch.getArrayOfWritePointers(), channels, fading);
            processChain (processed);

            for (int ch = 0; ch < channels; ++ch)
                fadeToInput (buffer.getWritePointer (ch), processed.getReadPointer (ch), buffer.getReadPointer (ch), fading,
                             bypassFadePosition, 1, bypassFadeLength);

            bypassFadePosition += fading;
        }
    }

    AudioProcessor::processBlockBypassed (buffer, midi);
}

void TarnlowSpindrelAudioProcessor::settleBypassFade (bool bypassed) noexcept
{
    if (! bypassFadeSettled)
    {
        bypassFadePosition = bypassed ? bypassFadeLength : 0;
        bypassFadeSettled = true;
    }
}

// Copies the first numSamples of the input into the scratch; returns the
// number of channels copied (both, at most).
int TarnlowSpindrelAudioProcessor::keepInputForFade (const juce::AudioBuffer<float>& input, int numSamples) noexcept
{
    const int channels = juce::jmin (input.getNumChannels(), bypassScratch.getNumChannels());

    for (int ch = 0; ch < channels; ++ch)
        bypassScratch.copyFrom (ch, 0, input, ch, 0, numSamples);

    return channels;
}

void TarnlowSpindrelAudioProcessor::copyParametersToEngine() noexcept
{
    const auto value = [] (const std::atomic<float>* v) { return v->load (std::memory_order_relaxed); };

    engine.isOn = value (raw.on) >= 0.5f;
    engine.speedIndex = (int) value (raw.speed);
    engine.refreshIndex = (int) value (raw.refresh);
    engine.depth = value (raw.depth);
    engine.shape = value (raw.shape);
    engine.offset = value (raw.offset);
    engine.slice = value (raw.slice);
    engine.inputGainDb = value (raw.input);
    engine.mix = value (raw.mix);
    engine.outputGainDb = value (raw.output);
}

//==============================================================================
void TarnlowSpindrelAudioProcessor::processChain (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    const int numChannels = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    for (int ch = getTotalNumInputChannels(); ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    const DenormalsOff noDenormals;

    const auto transport = transportMemory.read (getPlayHead(), numSamples, preparedSampleRate);
    const int bpmTimes100 = (int) (transport.bpm * 100.0f);

    inputRamp.setTarget (inputGain (engine.inputGainDb));
    mixRamp.setTarget (engine.mix / 100.0f);
    outputRamp.setTarget (outputGain (engine.outputGainDb));

    if (! transport.isPlaying)
        engine.processStopped (transport.bpm, bpmTimes100);
    else if (transport.hasPosition)
        engine.followHostGrid (transport.ppqPosition, transport.exactBpm, bpmTimes100, numSamples, transport.accuracy);

    // The working buffer was sized for the largest block announced; a larger
    // block is worked through in slices, which gives the same samples.
    const int workingChannels = juce::jmin (numChannels, workingBuffer.getNumChannels());
    const int sliceLength = juce::jmax (1, workingBuffer.getNumSamples());

    for (int start = 0; start < numSamples; start += sliceLength)
    {
        const int length = juce::jmin (sliceLength, numSamples - start);

        applyInputStage (buffer, numChannels, workingChannels, start, length);

        if (transport.isPlaying)
            engine.processPlaying (workingBuffer, workingChannels, length, transport.exactBpm, bpmTimes100);
        else
            engine.processStoppedSlice (workingBuffer, workingChannels, length);

        applyOutputStage (buffer, numChannels, workingChannels, start, length);
    }
}

// The gains, mix and trim are taken from the values the parameters hold when
// the block starts, and glide there over 10 ms when they change. The driven
// input is the dry signal and, in the working buffer, what the engine works on.
void TarnlowSpindrelAudioProcessor::applyInputStage (juce::AudioBuffer<float>& buffer, int numChannels, int workingChannels,
                                                     int start, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        const bool glides = inputRamp.isRamping();
        const int n = glides ? juce::jmin (numSamples - done, inputRamp.samplesLeft(), rampChunk) : numSamples - done;
        float gains[rampChunk];

        if (glides)
            inputRamp.values (n, gains);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, start + done);
            auto* copy = ch < workingChannels ? workingBuffer.getWritePointer (ch, done) : nullptr;

            if (glides && copy != nullptr)
                ChainStages::driveAndCopy (samples, copy, n, gains);
            else if (glides)
                ChainStages::drive (samples, n, gains);
            else if (copy != nullptr)
                ChainStages::driveAndCopy (samples, copy, n, inputRamp.target());
            else
                ChainStages::drive (samples, n, inputRamp.target());
        }

        inputRamp.advance (n);
        done += n;
    }
}

void TarnlowSpindrelAudioProcessor::applyOutputStage (juce::AudioBuffer<float>& buffer, int numChannels, int workingChannels,
                                                      int start, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        const bool glides = mixRamp.isRamping() || outputRamp.isRamping();
        const int left = juce::jmax (mixRamp.samplesLeft(), outputRamp.samplesLeft());
        const int n = glides ? juce::jmin (numSamples - done, left, rampChunk) : numSamples - done;
        float mixes[rampChunk], gains[rampChunk];

        if (glides)
        {
            mixRamp.values (n, mixes);
            outputRamp.values (n, gains);
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = buffer.getWritePointer (ch, start + done);
            // A channel the working buffer cannot hold has no wet signal of its own: its dry one stands in.
            const float* wet = ch < workingChannels ? workingBuffer.getReadPointer (ch, done) : samples;

            if (glides)
                ChainStages::mixOut (samples, wet, n, mixes, gains, outputTrim);
            else
                ChainStages::mixOut (samples, wet, n, mixRamp.target(), outputRamp.target(), outputTrim);
        }

        mixRamp.advance (n);
        outputRamp.advance (n);
        done += n;
    }
}

double TarnlowSpindrelAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarnlowSpindrelAudioProcessor::acceptsMidi() const { return false; }
bool TarnlowSpindrelAudioProcessor::producesMidi() const { return false; }
bool TarnlowSpindrelAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TarnlowSpindrelAudioProcessor::createEditor() { return new TarnlowSpindrelAudioProcessorEditor (*this); }
bool TarnlowSpindrelAudioProcessor::hasEditor() const { return true; }

int TarnlowSpindrelAudioProcessor::getNumPrograms() { return 1; }
int TarnlowSpindrelAudioProcessor::getCurrentProgram() { return 0; }
void TarnlowSpindrelAudioProcessor::setCurrentProgram (int) {}
const juce::String TarnlowSpindrelAudioProcessor::getProgramName (int) { return {}; }
void TarnlowSpindrelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TarnlowSpindrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TarnlowSpindrelAudioProcessor(); }
