#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short loop to hear Spindrel on without bringing a file: drums, a bass line
// and a pumping chord pad in A minor, synthesised from scratch. The same
// samples come out on every run and every machine that rounds alike: no
// clocks, no unseeded randomness, no state between calls.
namespace DemoLoop
{
inline constexpr double sampleRate = 48000.0;
inline constexpr double bpm = 120.0;
inline constexpr int numBars = 8;
inline constexpr int beatsPerBar = 4;
inline constexpr int numChannels = 2;
inline constexpr int samplesPerBeat = 24000; // 60 / 120 × 48000
inline constexpr int numSamples = numBars * beatsPerBar * samplesPerBeat;

// The loop peaks at this level, leaving the input stage some headroom.
inline constexpr float peakLevel = 0.5f;

juce::AudioBuffer<float> synthesise();

juce::String describe(); // for the summary line
} // namespace DemoLoop
