#pragma once

// A kept copy of the processor's block chain as it was written first, around
// the kept engine: input drive and soft clip, the engine, then mix, output
// level, the fixed trim and the final soft clip, one sample at a time with
// every parameter read where it is used. Parameters are set in their own units,
// as the processor copies them into its engine.

#include "HostPlayHead.h"
#include "HostTransport.h"
#include "Parameters.h"
#include "ReferenceSpindrel.h"

#include <cmath>
#include <map>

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

        CrossFader tenMilliseconds;
        tenMilliseconds.sampleRate = (float) sampleRate;
        for (auto* glide : { &inputGlide, &mixGlide, &outputGlide })
            *glide = Glide { tenMilliseconds.length() };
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

        // Input, mix and output each move to a new value in a straight line
        // over 10 ms, from where they stood when it arrived.
        inputGlide.aimAt (Engine::decibelsToGain (engine.inputGainDb));
        mixGlide.aimAt (engine.mix / 100.0f);
        outputGlide.aimAt (Engine::decibelsToGain (engine.outputGainDb));

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, Engine::softClip (buffer.getSample (ch, i) * inputGlide.at (i)));

        if (! transport.isPlaying)
            engine.processStopped (transport.bpm, bpmTimes100);
        else if (transport.hasPosition)
            engine.followHostGrid (transport.ppqPosition, transport.exactBpm, bpmTimes100, numSamples);

        juce::AudioBuffer<float> working (juce::jmax (1, channels), numSamples);
        for (int ch = 0; ch < channels; ++ch)
            working.copyFrom (ch, 0, buffer, ch, 0, numSamples);

        if (transport.isPlaying)
            engine.processPlaying (working, channels, numSamples, transport.exactBpm, bpmTimes100);
        else
            engine.processStoppedSlice (working, channels, numSamples);

        const float trim = std::pow (10.0f, -0.15f);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const float m = mixGlide.at (i);
                float v = (1.0f - m) * buffer.getSample (ch, i) + m * working.getSample (ch, i);
                v = v * outputGlide.at (i);
                v = v * trim;
                buffer.setSample (ch, i, Engine::softClip (v));
            }

        for (auto* glide : { &inputGlide, &mixGlide, &outputGlide })
            glide->moveOn (numSamples);
    }

private:
    struct Glide
    {
        int steps = 441;
        int taken = -1; // steps of the current glide made; -1 before the first value
        float start = 0.0f, end = 0.0f;

        void aimAt (float value)
        {
            if (taken < 0)
            {
                start = end = value;
                taken = steps;
            }
            else if (value != end)
            {
                start = at (0);
                end = value;
                taken = 0;
            }
        }

        float at (int sample) const
        {
            const int step = taken + sample;
            if (step >= steps)
                return end;
            const float share = (float) step / (float) steps; // of the new value
            return (1.0f - share) * start + share * end;
        }

        void moveOn (int samples) { taken = juce::jmin (steps, taken + samples); }
    };

    Glide inputGlide, mixGlide, outputGlide;

    TransportMemory memory;
    double rate = 44100.0;
    int numChannels = 0;
};

// A project played from its start through the kept chain, the way our host
// layer plays one: settings (parameter ID -> value in its own units), then
// preparation, then blocks with a playing transport at a steady tempo.
inline juce::AudioBuffer<float> renderThroughReference (const juce::AudioBuffer<float>& input, const std::map<juce::String, float>& settings,
                                                        double sampleRate, double bpm, int blockSize)
{
    ReferenceChain chain;
    chain.prepare (sampleRate, input.getNumChannels());

    auto& e = chain.engine;
    e.shape = 50.0f; // the parameter's default, as the processor copies it in
    for (const auto& [id, v] : settings)
    {
        if (id == onID) e.isOn = v >= 0.5f;
        else if (id == speedID) e.speedIndex = (int) v;
        else if (id == refreshID) e.refreshIndex = (int) v;
        else if (id == depthID) e.depth = v;
        else if (id == shapeID) e.shape = v;
        else if (id == offsetID) e.offset = v;
        else if (id == sliceID) e.slice = v;
        else if (id == inputID) e.inputGainDb = v;
        else if (id == mixID) e.mix = v;
        else if (id == outputID) e.outputGainDb = v;
    }

    host::HostPlayHead head;
    head.transport.bpm = bpm;
    auto output = input;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        chain.process (block, &head);
        head.advance (n, sampleRate);
    }

    return output;
}
