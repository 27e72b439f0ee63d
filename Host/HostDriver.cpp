/*
 * Drives a juce::AudioProcessor through the calls a plug-in host makes, in a host's order.
 * describe() and listParameters() read a temporary instance. instantiate() creates the real one
 * and attaches the driver's play head, and setChannels() and prepare() configure it. process()
 * runs each block under the processor's callback lock, re-preparing when a block outgrows the
 * prepared size and advancing the play head afterwards. destroy(), also run by instantiate() and
 * the destructor, closes the editor before releasing the processor.
 */
#include "HostDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace host
{
HostDriver::HostDriver (Factory f) : factory (std::move (f)) {}

HostDriver::~HostDriver() { destroy(); }

// A supplied factory wins; otherwise the plug-in's createPluginFilter() entry point is called and
// its raw pointer taken into ownership.
std::unique_ptr<juce::AudioProcessor> HostDriver::create() const
{
    if (factory)
        return factory();

    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

std::vector<ParameterInfo> HostDriver::listParameters (juce::AudioProcessor& processor)
{
    std::vector<ParameterInfo> list;

    for (auto* parameter : processor.getParameters())
    {
        ParameterInfo info;
        // The ID comes from whichever of the two parameter kinds the object is; any other kind
        // leaves it empty.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            info.id = withId->getParameterID();
        else if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            info.id = hosted->getParameterID();
        // 1024 is the longest name or text asked for.
        info.name = parameter->getName (1024);
        info.defaultNormalised = parameter->getDefaultValue();
        info.defaultText = parameter->getText (info.defaultNormalised, 1024);
        info.currentText = parameter->getCurrentValueAsText();
        info.numSteps = parameter->getNumSteps();
        // A plug-in loaded through a format wrapper brings the wrapper's bypass along.
        info.isHostBypass = parameter == processor.getBypassParameter();
        list.push_back (info);
    }

    // The plug-in offers no bypass of its own, so the host adds its master bypass.
    if (processor.getBypassParameter() == nullptr)
    {
        // The added entry keeps a default normalised value of 0 and has two steps, starting at
        // Off.
        ParameterInfo bypass;
        bypass.id = "bypass";
        bypass.name = bypassParameterName();
        bypass.defaultText = "Off";
        bypass.currentText = "Off";
        bypass.numSteps = 2;
        bypass.isHostBypass = true;
        list.push_back (bypass);
    }

    return list;
}

PluginDescription HostDriver::describe() const
{
    // The temporary instance lives only for this call and is neither prepared nor given the play
    // head.
    auto temporary = create();
    PluginDescription d;

    d.name = temporary->getName();
    d.numInputChannels = temporary->getTotalNumInputChannels();
    d.numOutputChannels = temporary->getTotalNumOutputChannels();

    // Asks whether one input bus and one output bus of the given sets would be accepted, without
    // applying the layout.
    const auto accepts = [&] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return temporary->checkBusesLayoutSupported (layout);
    };

    d.acceptsMono = accepts (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    d.acceptsStereo = accepts (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    d.acceptsMonoToStereo = accepts (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    d.acceptsStereoToMono = accepts (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono());
    d.acceptsMidi = temporary->acceptsMidi();
    d.producesMidi = temporary->producesMidi();
    d.latencySamples = temporary->getLatencySamples();
    d.tailSeconds = temporary->getTailLengthSeconds();
    d.hasEditor = temporary->hasEditor();
    d.parameters = listParameters (*temporary);
    return d;
}

juce::AudioProcessor& HostDriver::instantiate()
{
    // Any earlier instance and its editor are torn down first, so instantiate() may be called
    // again. The block-size and preparation counters restart at zero while the play head keeps its
    // position.
    destroy();
    instance = create();
    instance->setPlayHead (&head);
    largestBlock = 0;
    preparations = 0;
    return *instance;
}

bool HostDriver::setChannels (int numChannels)
{
    jassert (instance != nullptr);
    // The same canonical set, mono for 1 or stereo for 2, goes on the input and output bus, and
    // the processor's answer is returned.
    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return instance->setBusesLayout (layout);
}

void HostDriver::prepare (double sampleRate, int maximumBlockSize)
{
    jassert (instance != nullptr);
    currentSampleRate = sampleRate;
    largestBlock = maximumBlockSize;
    // The rate and block size are recorded on the processor before prepareToPlay; preparations
    // counts every call, including those made from process().
    instance->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    instance->prepareToPlay (sampleRate, maximumBlockSize);
    ++preparations;
}

void HostDriver::process (juce::AudioBuffer<float>& block)
{
    // instantiate() must come first. After prepare (48000, 256), a 300-sample block first
    // re-prepares at 300, and later blocks up to 300 then pass straight through.
    jassert (instance != nullptr);

    // Hosts prepare again, from the audio side, before a block larger than any before.
    if (block.getNumSamples() > largestBlock)
        prepare (currentSampleRate, block.getNumSamples());

    // The MIDI buffer is emptied every block, so events never carry over from one block to the
    // next.
    midi.clear();
    // While the block runs, any other code taking the processor's callback lock waits for it to
    // finish.
    const juce::ScopedLock lock (instance->getCallbackLock());

    if (bypassed)
        instance->processBlockBypassed (block, midi);
    else
        instance->processBlock (block, midi);

    // The play head moves on by the block's length only after processing, so the processor reads
    // the position of the block's first sample.
    head.advance (block.getNumSamples(), currentSampleRate);
}

juce::RangedAudioParameter* HostDriver::findParameter (const juce::String& id) const
{
    // Only ranged parameters can be found; the first with the matching ID is returned, and nullptr
    // when none matches or there is no instance.
    if (instance != nullptr)
        for (auto* parameter : instance->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (ranged->getParameterID() == id)
                    return ranged;

    return nullptr;
}

void HostDriver::setParameter (const juce::String& id, float normalisedValue)
{
    if (auto* parameter = findParameter (id))
    {
        // An unknown ID is ignored without any error.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

juce::AudioProcessorEditor* HostDriver::openEditor()
{
    jassert (instance != nullptr);
    // An open editor is closed first, so at most one is held; the result is nullptr when the
    // processor has no editor.
    closeEditor();

    if (instance->hasEditor())
        editor.reset (instance->createEditorIfNeeded());

    return editor.get();
}

void HostDriver::closeEditor()
{
    // The processor is told before the editor object is destroyed.
    if (editor != nullptr && instance != nullptr)
        instance->editorBeingDeleted (editor.get());

    editor.reset();
}

juce::MemoryBlock HostDriver::saveState()
{
    juce::MemoryBlock block;
    // Without an instance the saved state is an empty block.
    if (instance != nullptr)
        instance->getStateInformation (block);
    return block;
}

void HostDriver::restoreState (const juce::MemoryBlock& block)
{
    if (instance != nullptr)
        instance->setStateInformation (block.getData(), (int) block.getSize());
}

void HostDriver::destroy()
{
    closeEditor();

    if (instance != nullptr)
    {
        // Resources are released before the processor is deleted, whether or not it was prepared.
        instance->releaseResources();
        instance.reset();
    }
}

void renderInBlocks (HostDriver& driver, juce::AudioBuffer<float>& audio, int blockSize,
                     const std::function<void (juce::int64)>& beforeBlock)
{
    const int total = audio.getNumSamples();
    // A block size below 1 becomes 1. The last block is shorter when the total is not a multiple,
    // e.g. 1000 samples in 256-sample blocks gives 256, 256, 256 and 232.
    blockSize = juce::jmax (1, blockSize);

    for (int start = 0; start < total; start += blockSize)
    {
        const int length = juce::jmin (blockSize, total - start);
        // The block refers into audio's own channels from start onward, so processing writes back
        // into audio without a copy.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);

        if (beforeBlock)
            beforeBlock (start);

        driver.process (block);
    }
}

bool readAudioFile (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    // The buffer is emptied first so it stays empty on every failure.
    audio.setSize (0, 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = file.existsAsFile() ? "cannot read " + file.getFullPathName() + " as audio"
                                    : file.getFullPathName() + " does not exist";
        return false;
    }

    // AudioBuffer sizes are int, so a file longer than the int range in samples is refused.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = file.getFullPathName() + " is too long";
        return false;
    }

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads the whole file into the buffer from its first sample.
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}
} // namespace host
