#include "DemoLoop.h"

#include <array>
#include <cmath>

namespace DemoLoop
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr int stepsPerBar = 16;
constexpr int samplesPerStep = samplesPerBeat / 4;

double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

// A small linear congruential generator, so the noise in the drums is fixed
// by the code and does not depend on any library's generator.
struct Noise
{
    juce::uint32 state;

    explicit Noise (juce::uint32 seed) : state (seed * 2654435761u + 1u) {}

    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }
};

// Adds mono material to both channels with a constant-power-ish pan (-1 left, +1 right).
struct Mixer
{
    juce::AudioBuffer<float>& out;

    void add (int sample, float value, float pan = 0.0f)
    {
        if (sample < 0 || sample >= out.getNumSamples())
            return;

        out.addSample (0, sample, value * std::sqrt (0.5f * (1.0f - pan)));
        out.addSample (1, sample, value * std::sqrt (0.5f * (1.0f + pan)));
    }
};

//==============================================================================
// One chord per bar: Am F C G | Am F Dm E, bass root and three pad notes.
struct Chord
{
    int bassNote;
    std::array<int, 3> padNotes;
};

constexpr std::array<Chord, numBars> progression { {
    { 33, { 57, 60, 64 } }, // Am
    { 29, { 57, 60, 65 } }, // F
    { 36, { 55, 60, 64 } }, // C
    { 31, { 55, 59, 62 } }, // G
    { 33, { 57, 60, 64 } }, // Am
    { 29, { 57, 60, 65 } }, // F
    { 38, { 57, 62, 65 } }, // Dm
    { 28, { 56, 59, 64 } }, // E
} };

//==============================================================================
void addKick (Mixer& mix, int start, float velocity)
{
    const int length = (int) (0.45 * sampleRate);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double frequency = 46.0 + 110.0 * std::exp (-t * 28.0);
        phase += twoPi * frequency / sampleRate;

        const double body = std::sin (phase) * std::exp (-t * 6.5);
        const double click = t < 0.003 ? (1.0 - t / 0.003) * 0.4 : 0.0;
        mix.add (start + i, velocity * (float) (0.9 * body + click));
    }
}

void addSnare (Mixer& mix, int start, float velocity, juce::uint32 seed)
{
    const int length = (int) (0.3 * sampleRate);
    Noise noise (seed);
    float previous = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const float white = noise.next();
        const float bright = white - 0.6f * previous; // tilt the noise towards the top
        previous = white;

        const double tone = std::sin (twoPi * 185.0 * t) * std::exp (-t * 30.0);
        const double rattle = bright * std::exp (-t * 16.0);
        mix.add (start + i, velocity * (float) (0.45 * tone + 0.35 * rattle), 0.05f);
    }
}

void addHat (Mixer& mix, int start, float velocity, bool open, juce::uint32 seed)
{
    const double decay = open ? 9.0 : 55.0;
    const int length = (int) ((open ? 0.5 : 0.09) * sampleRate);
    Noise noise (seed);
    float previous = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const float white = noise.next();
        const float high = 0.5f * (white - previous); // first difference: keeps only the hiss
        previous = white;
        mix.add (start + i, velocity * (float) (high * std::exp (-t * decay)), 0.35f);
    }
}

// A sawtooth built from a few harmonics (so nothing aliases) whose upper
// harmonics die faster than the lower ones, like a plucked filter envelope.
void addBassNote (Mixer& mix, int start, int length, double note, float velocity)
{
    const double frequency = midiToHz (note);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double release = i > length - 240 ? (length - i) / 240.0 : 1.0;
        const double attack = juce::jmin (1.0, t / 0.003);
        double value = 0.0;

        for (int k = 1; k <= 8; ++k)
            value += std::sin (twoPi * frequency * k * t) / k * std::exp (-t * (3.0 + 5.0 * k));

        mix.add (start + i, velocity * (float) (value * attack * release * 0.55));
    }
}

// Three detuned soft saws per chord, a little wider on the right than the
// left, ducking on every beat the way a side-chained pad pumps.
void addPadChord (Mixer& mix, int start, int length, const std::array<int, 3>& notes)
{
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double sinceBeat = (double) (i % samplesPerBeat) / sampleRate;
        const double pump = 1.0 - 0.7 * std::exp (-sinceBeat * 9.0);
        const double fade = juce::jmin (1.0, t / 0.02) * (i > length - 480 ? (length - i) / 480.0 : 1.0);

        double left = 0.0, right = 0.0;
        for (const int note : notes)
        {
            const double frequency = midiToHz (note);
            for (int k = 1; k <= 4; ++k)
            {
                left += std::sin (twoPi * frequency * 0.9985 * k * t) / (k * k);
                right += std::sin (twoPi * frequency * 1.0015 * k * t + 0.3 * k) / (k * k);
            }
        }

        const auto gain = (float) (0.075 * pump * fade);
        mix.out.addSample (0, start + i, gain * (float) left);
        mix.out.addSample (1, start + i, gain * (float) right);
    }
}

//==============================================================================
void addDrums (Mixer& mix)
{
    for (int bar = 0; bar < numBars; ++bar)
    {
        const int barStart = bar * beatsPerBar * samplesPerBeat;
        const bool lastOfFour = bar % 4 == 3;

        for (int step = 0; step < stepsPerBar; ++step)
        {
            const int at = barStart + step * samplesPerStep;
            const auto seed = (juce::uint32) (bar * stepsPerBar + step);

            const bool kick = step == 0 || step == 8 || step == 10 || (lastOfFour && step == 15);
            if (kick)
                addKick (mix, at, step == 10 || step == 15 ? 0.75f : 1.0f);

            if (step == 4 || step == 12)
                addSnare (mix, at, 1.0f, seed);
            else if (lastOfFour && step == 14)
                addSnare (mix, at, 0.45f, seed);

            if (step % 2 == 0)
                addHat (mix, at, step % 4 == 2 ? 0.9f : 0.6f, step == 14 && ! lastOfFour, seed + 1000u);
            else
                addHat (mix, at, 0.25f, false, seed + 2000u);
        }
    }
}

void addBass (Mixer& mix)
{
    // Eighth notes on the root, up an octave on the offbeats of beats 2 and 4.
    constexpr std::array<int, 8> octaveUp { 0, 0, 0, 12, 0, 0, 0, 12 };

    for (int bar = 0; bar < numBars; ++bar)
        for (int eighth = 0; eighth < 8; ++eighth)
        {
            const int at = bar * beatsPerBar * samplesPerBeat + eighth * 2 * samplesPerStep;
            const double note = progression[(size_t) bar].bassNote + octaveUp[(size_t) eighth];
            addBassNote (mix, at, 2 * samplesPerStep, note, eighth % 2 == 0 ? 1.0f : 0.8f);
        }
}

void addPad (Mixer& mix)
{
    const int barLength = beatsPerBar * samplesPerBeat;

    for (int bar = 0; bar < numBars; ++bar)
        addPadChord (mix, bar * barLength, barLength, progression[(size_t) bar].padNotes);
}
} // namespace

juce::AudioBuffer<float> synthesise()
{
    juce::AudioBuffer<float> loop (numChannels, numSamples);
    loop.clear();

    Mixer mix { loop };
    addDrums (mix);
    addBass (mix);
    addPad (mix);

    const auto peak = loop.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        loop.applyGain (peakLevel / peak);

    return loop;
}

juce::String describe()
{
    return "built-in demo (" + juce::String (numBars) + " bars at " + juce::String ((int) bpm) + " BPM)";
}
} // namespace DemoLoop
