#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The tempo the render's play head reports: a starting tempo and step changes
// at given times. Like a host, the play head reports one tempo per block, so a
// step is heard from the first block that starts at or after its time.
class TempoMap
{
public:
    struct Step
    {
        double seconds = 0.0;
        double bpm = 120.0;
    };

    explicit TempoMap (double bpmAtStart = 120.0) : startBpm (bpmAtStart) {}

    // Parses "SEC:BPM,SEC:BPM,..."; on failure returns false and says why.
    bool parseSteps (const juce::String& text, juce::String& error);

    void setStartBpm (double newBpm) { startBpm = newBpm; }
    double getStartBpm() const { return startBpm; }
    const std::vector<Step>& getSteps() const { return steps; }

    double bpmForBlockStartingAt (juce::int64 firstSample, double sampleRate) const;

    // For the summary line: "120 BPM" or "120 BPM, 90 from 2 s", leaving out
    // the steps that isHeard (given the step's time) says are never reached.
    juce::String describe (const std::function<bool (double seconds)>& isHeard = {}) const;

    // The tempo before the first step (or the starting tempo) is never heard
    // when a step sits at the very start.
    bool startsWithStep() const { return ! steps.empty() && steps.front().seconds <= 0.0; }

    static juce::String formatNumber (double);

    // The tempos the processor accepts; anything else is refused up front
    // rather than silently held at an edge.
    static constexpr double lowestBpm = 20.0;
    static constexpr double highestBpm = 999.0;
    static bool isUsableBpm (double bpm) { return bpm >= lowestBpm && bpm <= highestBpm; }

    // A plain decimal number and nothing else.
    static bool parseNumber (const juce::String& text, double& value);

private:
    double startBpm;
    std::vector<Step> steps; // ascending in time
};
