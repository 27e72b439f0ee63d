#pragma once

// The whole chain around the turntable, a sample at a time, as the golden
// renders hear it: what the host's play head means for each block, the input
// drive into a soft clip, the turntable (ReferenceSpindrel.h), then the dry
// and wet mix, the output level, a fixed -3 dB trim and the final soft clip.
// Written from what the chain is meant to do, not from the processor's code,
// so that a fault in one is not a fault in both.

#include "HostPlayHead.h"
#include "Parameters.h"
#include "ReferenceSpindrel.h"

#include <cmath>
#include <map>
#include <vector>

// What one block plays with, from the host's play head. A host may leave the
// position out of a block (LV2 hosts send it only when something changes):
// such a block goes on from the last position heard, moved on by the samples
// played since at its tempo. Before any position, a block plays at 120 BPM
// with no position of its own, so the effect runs without a transport.
//
// Positions are taken as the host gives them. Placing a position that a host
// rounded to its tick by the sample position it gives exactly (Ardour's VST3
// host) is not modelled here: no golden render reports one, and HostGridTests
// play those hosts' reports against the renderer.
class ReferenceHostReading
{
public:
    struct Block
    {
        float bpm = ReferenceSound::usualBpm; // the engine's tempo
        double exactBpm = ReferenceSound::usualBpm; // the timeline's, before rounding to float
        bool playing = true;
        bool hasPosition = false;
        double ppq = 0.0;
    };

    Block read (juce::AudioPlayHead* playHead, int numSamples, double sampleRate)
    {
        if (playHead != nullptr)
        {
            if (const auto position = playHead->getPosition())
            {
                last = understood (*position);
                reportedBpm = position->getBpm().hasValue() && std::isfinite (*position->getBpm()) && *position->getBpm() > 0.0
                                  ? *position->getBpm()
                                  : (double) ReferenceSound::usualBpm;
                heardAny = true;
                samplesSinceReport = 0;
            }
        }

        Block block;

        if (heardAny)
        {
            block = last;

            if (block.hasPosition && samplesSinceReport > 0)
            {
                // Moved on at the tempo the host reported, while it plays.
                if (block.playing)
                    block.ppq += (double) samplesSinceReport / sampleRate * reportedBpm / 60.0;

                block.hasPosition = std::isfinite (block.ppq);
            }
        }

        samplesSinceReport += std::max (0, numSamples);
        return block;
    }

private:
    // A tempo that is missing, not finite or not above zero is 120 BPM; any
    // other is held to 20-999 BPM. A position counts only at a tempo that
    // needed no holding (the grid and the lengths must run at one speed) and
    // only when it is finite.
    static Block understood (const juce::AudioPlayHead::PositionInfo& info)
    {
        Block block;
        block.playing = info.getIsPlaying();

        const auto bpm = info.getBpm();
        if (! bpm.hasValue() || ! std::isfinite (*bpm) || ! (*bpm > 0.0))
            return block;

        block.exactBpm = std::clamp (*bpm, (double) ReferenceSound::slowestBpm, (double) ReferenceSound::fastestBpm);
        block.bpm = (float) block.exactBpm;

        const auto ppq = info.getPpqPosition();
        const bool tempoOnTheGrid = *bpm >= ReferenceSound::slowestBpm && *bpm <= ReferenceSound::fastestBpm;

        if (tempoOnTheGrid && ppq.hasValue() && std::isfinite (*ppq))
        {
            block.hasPosition = true;
            block.ppq = *ppq;
        }

        return block;
    }

    Block last;
    double reportedBpm = ReferenceSound::usualBpm;
    bool heardAny = false;
    juce::int64 samplesSinceReport = 0;
};

class ReferenceChain
{
public:
    using Engine = ReferenceSpindrel;

    Engine engine;

    // The processor's preparation: a rate nobody could play at is 44.1 kHz,
    // one past any interface is held there.
    void prepare (double sampleRate, int channels)
    {
        if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
            sampleRate = 44100.0;

        rate = std::min (sampleRate, ReferenceSound::fastestSampleRate);
        numChannels = channels;
        host = {};
        engine.prepare (rate, channels);

        const int glideLength = ReferenceSound::fadeSamples ((float) rate);
        for (auto* glide : { &inputGain, &mixShare, &outputGain })
            *glide = Glide { glideLength };
    }

    void process (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead)
    {
        const int numSamples = buffer.getNumSamples();
        if (numSamples == 0)
            return; // not even a stopped block's restart

        const int channels = std::min (numChannels, buffer.getNumChannels());
        const juce::ScopedNoDenormals noDenormals;

        const auto block = host.read (playHead, numSamples, rate);

        // The controls as they stand when the block starts.
        inputGain.aimAt (ReferenceSound::gainOf (engine.inputGainDb));
        mixShare.aimAt (engine.mix / 100.0f);
        outputGain.aimAt (ReferenceSound::gainOf (engine.outputGainDb));

        if (! block.playing)
        {
            engine.transportStopped (block.bpm);
        }
        else
        {
            if (block.hasPosition)
                engine.hostPositionArrives (block.ppq, block.exactBpm, block.bpm, numSamples);

            engine.playingBlockBegins (block.exactBpm);
        }

        static const float trim = std::pow (10.0f, -0.15f); // -3 dB of headroom
        dry.resize ((size_t) std::max (0, channels));
        wet.resize ((size_t) std::max (0, channels));

        for (int i = 0; i < numSamples; ++i)
        {
            // The input drive comes before everything, the dry path included.
            const float drive = inputGain.next();
            for (int ch = 0; ch < channels; ++ch)
                dry[(size_t) ch] = wet[(size_t) ch] = ReferenceSound::softClip (buffer.getSample (ch, i) * drive);

            if (block.playing)
                engine.playSample (wet.data(), channels, block.bpm);
            else
                engine.stoppedSample (wet.data(), channels);

            const float m = mixShare.next();
            const float level = outputGain.next();

            for (int ch = 0; ch < channels; ++ch)
            {
                float v = (1.0f - m) * dry[(size_t) ch] + m * wet[(size_t) ch];
                v = v * level;
                v = v * trim;
                buffer.setSample (ch, i, ReferenceSound::softClip (v));
            }
        }
    }

private:
    // Input, Mix and Output glide to a new value in a straight line over
    // 10 ms, from wherever they stand at that sample, so automation never
    // steps the output. The first value after preparation is taken at once.
    struct Glide
    {
        int length = 441;
        int done = -1; // samples of the current glide given; -1 before any value
        float from = 0.0f, to = 0.0f;

        float valueNow() const { return done < length ? ReferenceSound::fadeBetween (from, to, (float) done / (float) length) : to; }

        void aimAt (float value)
        {
            if (done < 0)
            {
                from = to = value;
                done = length;
            }
            else if (value != to)
            {
                from = valueNow();
                to = value;
                done = 0;
            }
        }

        float next()
        {
            const float v = valueNow();
            done = std::min (length, done + 1);
            return v;
        }
    };

    Glide inputGain, mixShare, outputGain;
    ReferenceHostReading host;
    std::vector<float> dry, wet;
    double rate = 44100.0;
    int numChannels = 0;
};

// A project played from its start through the reference chain, the way our
// host layer plays one: settings (parameter ID -> value in its own units),
// then preparation, then blocks with a playing transport at a steady tempo.
inline juce::AudioBuffer<float> renderThroughReference (const juce::AudioBuffer<float>& input, const std::map<juce::String, float>& settings,
                                                        double sampleRate, double bpm, int blockSize)
{
    ReferenceChain chain;
    chain.prepare (sampleRate, input.getNumChannels());

    auto& e = chain.engine;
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
        const int n = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        chain.process (block, &head);
        head.advance (n, sampleRate);
    }

    return output;
}
