/*
 * Turns --tempo text into steps in time order, and tells each block which tempo is in force;
 * formatNumber writes the numbers for messages and the summary. parseSteps keeps steps ascending
 * in time, which bpmForBlockStartingAt and describe rely on: both walk from the front and stop
 * early.
 */
#include "TempoMap.h"

#include <algorithm>
#include <cstdlib>

juce::String TempoMap::formatNumber (double value)
{
    // Whole numbers without decimals, others with as few as they need.
    if (value == std::floor (value) && std::abs (value) < 1.0e15)
        return juce::String ((juce::int64) value);

    // Three decimals, then trailing zeros and the point are dropped: 2.5 gives "2.500", then
    // "2.5"; 10.0004 gives "10.000", then "10".
    return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

bool TempoMap::parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return false;

    // The whole text must be the number: "1-2" or "90bpm" are typos, not 1 and 90.
    char* end = nullptr;
    // strtod also reads exponent forms such as "1e2". The end check refuses trailing text, and
    // isfinite refuses "inf" and "nan".
    value = std::strtod (trimmed.c_str(), &end);
    return end == trimmed.c_str() + trimmed.size() && std::isfinite (value);
}

bool TempoMap::parseSteps (const juce::String& text, juce::String& error)
{
    std::vector<Step> parsed;

    for (const auto& entry : juce::StringArray::fromTokens (text, ",", ""))
    {
        // Empty entries, as from the trailing comma in "0:120,", are skipped rather than refused.
        if (entry.trim().isEmpty())
            continue;

        Step step;
        // The split is at the first colon, so "1:2:3" leaves "2:3" as the BPM and fails.
        if (! entry.containsChar (':')
            || ! parseNumber (entry.upToFirstOccurrenceOf (":", false, false), step.seconds)
            || ! parseNumber (entry.fromFirstOccurrenceOf (":", false, false), step.bpm))
        {
            error = "--tempo: \"" + entry.trim() + "\" is not SEC:BPM";
            return false;
        }

        if (step.seconds < 0.0)
        {
            error = "--tempo: time " + formatNumber (step.seconds) + " s is before the start";
            return false;
        }

        if (! isUsableBpm (step.bpm))
        {
            error = "--tempo: " + formatNumber (step.bpm) + " BPM is outside " + formatNumber (lowestBpm)
                    + " to " + formatNumber (highestBpm);
            return false;
        }

        parsed.push_back (step);
    }

    if (parsed.empty())
    {
        error = "--tempo: no SEC:BPM steps in \"" + text + "\"";
        return false;
    }

    // Written in any order, applied in time order; of two steps at one time the later one wins.
    std::stable_sort (parsed.begin(), parsed.end(), [] (const Step& a, const Step& b) { return a.seconds < b.seconds; });
    // The steps are built apart and assigned only here, so a failed parse leaves the previous
    // steps as they were.
    steps = std::move (parsed);
    return true;
}

double TempoMap::bpmForBlockStartingAt (juce::int64 firstSample, double sampleRate) const
{
    double bpm = startBpm;

    for (const auto& step : steps)
    {
        // At 48000 Hz a step at 2 s falls on sample 96000. With 512-sample blocks, the block at
        // 95744 keeps the old tempo and the block at 96256 gets the new one. Of two steps at one
        // time, the later one is left in force.
        if ((double) firstSample < step.seconds * sampleRate)
            break;

        bpm = step.bpm;
    }

    return bpm;
}

juce::String TempoMap::describe (const std::function<bool (double)>& isHeard) const
{
    double first = startBpm;
    auto later = steps.begin();

    // A step at the very start replaces the starting tempo.
    for (; later != steps.end() && later->seconds <= 0.0; ++later)
        first = later->bpm;

    // With a start of 120 and steps "0:100,2:90", this reads "100 BPM, 90 from 2 s".
    auto text = formatNumber (first) + " BPM";

    for (; later != steps.end(); ++later)
        if (! isHeard || isHeard (later->seconds))
            text << ", " << formatNumber (later->bpm) << " from " << formatNumber (later->seconds) << " s";

    return text;
}
