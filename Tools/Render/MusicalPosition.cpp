/*
 * Converts a start position given on the command line into quarter notes from the project start,
 * and back into bar:beat text, at four beats to the bar. A plain number is taken as quarter notes
 * and may be negative; BAR:BEAT needs a whole bar from 1 and a beat from 1 to below 5.
 */
#include "MusicalPosition.h"

#include "TempoMap.h"

#include <cmath>

namespace MusicalPosition
{
namespace
{
juce::String usageHint() { return "give quarter notes (9) or BAR:BEAT counted from 1:1 (3:2)"; }
} // namespace

bool parse (const juce::String& text, double& quarterNotes, juce::String& error)
{
    const auto trimmed = text.trim();

    if (! trimmed.containsChar (':'))
    {
        if (! TempoMap::parseNumber (trimmed, quarterNotes))
        {
            error = "--start: \"" + text + "\" is not a position: " + usageHint();
            return false;
        }
        return true;
    }

    const auto barText = trimmed.upToFirstOccurrenceOf (":", false, false).trim();
    const auto beatText = trimmed.fromFirstOccurrenceOf (":", false, false).trim();
    double beat = 0.0;

    // Nine digits at most keeps the bar within int range for getIntValue.
    if (barText.isEmpty() || barText.length() > 9 || ! barText.containsOnly ("0123456789")
        || ! TempoMap::parseNumber (beatText, beat))
    {
        error = "--start: \"" + text + "\" is not a position: " + usageHint();
        return false;
    }

    const int bar = barText.getIntValue();

    if (bar < 1)
    {
        error = "--start: \"" + text + "\": bars count from 1 (a count-in is a negative number of quarter notes)";
        return false;
    }

    if (! (beat >= 1.0 && beat < beatsPerBar + 1.0))
    {
        error = "--start: \"" + text + "\": the beat runs from 1 to below 5 (four beats to the bar)";
        return false;
    }

    // "3:2" gives (3 - 1) * 4 + (2 - 1) = 9.
    quarterNotes = (bar - 1) * beatsPerBar + (beat - 1.0);
    return true;
}

juce::String describe (double quarterNotes)
{
    const auto amount = TempoMap::formatNumber (quarterNotes) + (quarterNotes == 1.0 ? " quarter note" : " quarter notes");

    // A negative count-in lies before bar 1, so only the amount is given.
    if (quarterNotes < 0.0)
        return amount;

    // 9.5 gives bar 2 and beat 9.5 - 8 + 1 = 2.5, shown as "3:2.5".
    const auto bar = std::floor (quarterNotes / beatsPerBar);
    const auto beat = quarterNotes - bar * beatsPerBar + 1.0;
    return TempoMap::formatNumber (bar + 1.0) + ":" + TempoMap::formatNumber (beat) + " (" + amount + ")";
}
} // namespace MusicalPosition
