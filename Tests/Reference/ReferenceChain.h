#pragma once

// A kept copy of the processor's block chain as it was written first, around
// the kept engine: input drive and soft clip, the engine, then mix, output
// level, the fixed trim and the final soft clip, one sample at a time with
// every parameter read where it is used. Parameters are set in their own units,
// as the processor copies them into its engine.

#include "HostTransport.h"
#include "ReferenceSpindrel.h"

#include <cmath>

class ReferenceChain
{
public:
    using Engine = ReferenceSpindrel<float>;

    Engine engine;

    // The processor's preparation: rate and channels, then the parameters again.
    void prepare (double sampleRate, int channels)
    {
        if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
            sampleRate = 44100.0;
        sampleRate = juce::jmin (sampleRate, Engine::maximumSampleRate);
        rate = sampleRate;
        numChannels = channels;
        memory.reset();
        engine.prepare (sampleRate, channels);
    }

    void process (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead)
    {
        const int numSamples = buffer.getNumSamples();
        if (numSamples == 0)
            return;

        const int channels = juce::jmin (numChannels, buffer.getNumChannels());
        juce::ScopedNoDenormals noDenormals;

        const auto transport = memory.read (playHead, numSamples, rate);
        const int bpmTimes100 = (int) (transport.bpm * 100.0f);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, Engine::softClip (buffer.getSample (ch, i) * Engine::decibelsToGain (engine.inputGainDb)));

        if (! transport.isPlaying)
            engine.processStopped (transport.bpm, bpmTimes100);
        else if (transport.hasPosition)
            engine.followHostGrid (transport.ppqPosition, transport.bpm, bpmTimes100, numSamples);

        juce::AudioBuffer<float> working (juce::jmax (1, channels), numSamples);
        for (int ch = 0; ch < channels; ++ch)
            working.copyFrom (ch, 0, buffer, ch, 0, numSamples);

        if (transport.isPlaying)
            engine.processPlaying (working, channels, numSamples, transport.bpm, bpmTimes100);

        const float trim = std::pow (10.0f, -0.15f);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const float m = engine.mix / 100.0f;
                float v = (1.0f - m) * buffer.getSample (ch, i) + m * working.getSample (ch, i);
                v = v * Engine::decibelsToGain (engine.outputGainDb);
                v = v * trim;
                buffer.setSample (ch, i, Engine::softClip (v));
            }
    }

private:
    TransportMemory memory;
    double rate = 44100.0;
    int numChannels = 0;
};
