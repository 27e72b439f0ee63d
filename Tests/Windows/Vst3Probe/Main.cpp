// spindrel-vst3-probe: a small VST3 host of our own, built natively on Linux
// and cross-built for Windows from the same source, so a Windows build of the
// plug-in can be run under Wine and held against the Linux one in the same
// host. Everything it does goes through JUCE's VST3 hosting, as a host's would.
//
//   render  PLUGIN INPUT.wav OUTPUT.wav BLOCK BPM STATE_IN|- STATE_OUT|-
//       Restores STATE_IN (the plug-in's own settings block), plays INPUT
//       through the plug-in in blocks of BLOCK samples with a 4/4 transport at
//       BPM from the project start, writes 32-bit float OUTPUT, then saves the
//       settings to STATE_OUT.
//   parameters PLUGIN STATE_IN|-
//       Restores STATE_IN and prints every parameter as "name: normalised text".
//   editor PLUGIN READY_FILE SECONDS
//       Opens the plug-in's editor in a window at the top left of the screen,
//       writes "x y width height" of the editor on the screen to READY_FILE once
//       it is painted, and closes it when READY_FILE.close appears (or after
//       SECONDS, which is a failure).
//
// Exit status 0 when done, 1 on any failure, with the reason on standard error.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "CommandLineArguments.h"
#include "HostPlayHead.h"

#include <iostream>

#if JUCE_LINUX
 #include "XErrorHandler.h"
#endif

namespace
{
int fail (const juce::String& reason)
{
    std::cerr << "spindrel-vst3-probe: " << reason << std::endl;
    return 1;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::String path, double sampleRate, int blockSize,
                                                 juce::String& error)
{
   #if JUCE_WINDOWS
    // JUCE 7's VST3 host on Windows opens the module inside a bundle, not the
    // bundle's folder (its scan finds the module by searching the folder).
    if (const juce::File bundle (path); bundle.isDirectory())
        path = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName()).getFullPathName();
   #endif

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    for (auto* type : types)
        if (type->name == "Spindrel")
            return format.createInstanceFromDescription (*type, sampleRate, blockSize, error);

    error = "no plug-in named Spindrel in " + path;
    return {};
}

// Settings files hold the plug-in's own block, as its processor saves it (and
// spindrel-render's --state reads it). JUCE's VST3 host keeps its state as a
// document of its own, the block inside as the component's state; that is
// what a host stores, and what goes in and out of the hosted plug-in here.
bool restore (juce::AudioPluginInstance& instance, const juce::String& stateFile, juce::String& error)
{
    if (stateFile == "-")
        return true;

    juce::MemoryBlock block;
    if (! juce::File (stateFile).loadFileAsData (block))
    {
        error = "cannot read " + stateFile;
        return false;
    }

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    instance.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    return true;
}

bool save (juce::AudioPluginInstance& instance, const juce::String& stateFile, juce::String& error)
{
    if (stateFile == "-")
        return true;

    juce::MemoryBlock wrapped, block;
    instance.getStateInformation (wrapped);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize());
    auto* component = hostState != nullptr ? hostState->getChildByName ("IComponent") : nullptr;

    if (component == nullptr || ! block.fromBase64Encoding (component->getAllSubText()))
    {
        error = "the host's state holds no component state";
        return false;
    }

    if (! juce::File (stateFile).replaceWithData (block.getData(), block.getSize()))
    {
        error = "cannot write " + stateFile;
        return false;
    }
    return true;
}

int render (const juce::StringArray& args)
{
    if (args.size() != 8)
        return fail ("render PLUGIN INPUT.wav OUTPUT.wav BLOCK BPM STATE_IN|- STATE_OUT|-");

    const int blockSize = args[4].getIntValue();
    const double bpm = args[5].getDoubleValue();
    if (blockSize <= 0 || bpm <= 0.0)
        return fail ("block size and tempo must be above zero");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (args[2]), true));
    if (reader == nullptr)
        return fail ("cannot read " + args[2]);

    const int numChannels = (int) reader->numChannels;
    const int numSamples = (int) reader->lengthInSamples;
    const double sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    reader->read (&audio, 0, numSamples, 0, true, true);

    juce::String error;
    auto instance = load (args[1], sampleRate, blockSize, error);
    if (instance == nullptr)
        return fail (error);

    const auto set = juce::AudioChannelSet::canonicalChannelSet (numChannels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! instance->setBusesLayout (layout))
        return fail ("the plug-in refused " + juce::String (numChannels) + " channels");

    if (! restore (*instance, args[6], error))
        return fail (error);

    host::HostPlayHead playHead;
    playHead.transport.bpm = bpm;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        block.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, audio, ch, start, n);

        instance->processBlock (block, midi);
        midi.clear();

        for (int ch = 0; ch < numChannels; ++ch)
            audio.copyFrom (ch, start, block, ch, 0, n);
        playHead.advance (n, sampleRate);
    }

    instance->releaseResources();

    if (! save (*instance, args[7], error))
        return fail (error);

    juce::File output (args[3]);
    output.deleteFile();
    auto stream = output.createOutputStream();
    if (stream == nullptr)
        return fail ("cannot write " + args[3]);

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write 32-bit float WAV");
    stream.release();

    if (! writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
        return fail ("cannot write " + args[3]);

    return 0;
}

int parameters (const juce::StringArray& args)
{
    if (args.size() != 3)
        return fail ("parameters PLUGIN STATE_IN|-");

    juce::String error;
    auto instance = load (args[1], 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error);
    if (! restore (*instance, args[2], error))
        return fail (error);

    for (auto* parameter : instance->getParameters())
        std::cout << parameter->getName (64) << ": " << juce::String (parameter->getValue(), 6) << " "
                  << parameter->getCurrentValueAsText() << std::endl;

    return 0;
}

int editor (const juce::StringArray& args)
{
    if (args.size() != 4)
        return fail ("editor PLUGIN READY_FILE SECONDS");

    juce::String error;
    auto instance = load (args[1], 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error);
    instance->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> view (instance->createEditorIfNeeded());
    if (view == nullptr)
        return fail ("the plug-in opened no editor");

    // A bare window with no title bar or border, so the editor sits at a
    // known place on the screen for whoever takes the picture.
    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (*view);
    window.setBounds (0, 0, view->getWidth(), view->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);

    const juce::File ready (args[2]);
    const juce::File close (args[2] + ".close");
    auto* messages = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) (args[3].getIntValue() * 1000);

    // Long enough for the window to be mapped and the plug-in's view painted.
    messages->runDispatchLoopUntil (1500);

    const auto area = view->getScreenBounds();
    ready.replaceWithText (juce::String (area.getX()) + " " + juce::String (area.getY()) + " "
                           + juce::String (area.getWidth()) + " " + juce::String (area.getHeight()) + "\n");

    while (! close.exists() && juce::Time::getMillisecondCounter() < deadline)
        messages->runDispatchLoopUntil (50);

    const bool closedInTime = close.exists();
    window.removeChildComponent (view.get());
    view.reset();
    window.removeFromDesktop();
    instance->releaseResources();

    return closedInTime ? 0 : fail ("nobody asked the editor to close within " + args[3] + " s");
}
} // namespace

int main (int argc, char* argv[])
{
   #if JUCE_LINUX
    editortest::ignoreXErrorsAsHostsDo();
   #endif
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto args = commandLineArguments (argc, argv);

    if (args[0] == "render")
        return render (args);
    if (args[0] == "parameters")
        return parameters (args);
    if (args[0] == "editor")
        return editor (args);

    return fail ("usage: spindrel-vst3-probe render|parameters|editor ...");
}
