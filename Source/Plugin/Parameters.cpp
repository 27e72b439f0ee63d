/*
 * Defines the parameter identifiers and the names hosts show, plus the text helpers the parameters
 * use: division names for the speed and refresh choices, values printed with a unit, typed
 * division names matched to an index, and typed numbers read with a NaN taken as 0. leadingNumber
 * passes its text through withShortExponent before reading it.
 */
#include "Parameters.h"

const juce::String onID { "on" }, onName { "On" };
const juce::String speedID { "speed" }, speedName { "Speed" };
const juce::String refreshID { "refresh" }, refreshName { "Refresh" };
const juce::String depthID { "depth" }, depthName { "Depth" };
const juce::String shapeID { "shape" }, shapeName { "Shape" };
const juce::String offsetID { "offset" }, offsetName { "Offset" };
const juce::String sliceID { "slice" }, sliceName { "Slice" };
const juce::String inputID { "input" }, inputName { "Input" };
const juce::String mixID { "mix" }, mixName { "Mix" };
const juce::String outputID { "output" }, outputName { "Output" };

namespace Parameters
{
const std::array<const juce::String*, 10>& idsInHostOrder()
{
    // Built once, on the first call, from pointers to the strings above.
    static const std::array<const juce::String*, 10> ids { &onID,     &speedID, &refreshID, &depthID, &shapeID,
                                                           &offsetID, &sliceID, &inputID,   &mixID,   &outputID };
    return ids;
}

juce::StringArray noteDivisionNames()
{
    juce::StringArray names;
    for (const auto& division : noteDivisions)
        names.add (division.name);
    return names;
}

juce::String formatWithUnit (double value, const char* unitSuffix)
{
    // Values within 0.005 of zero print as a plain "0", so -0.004 gives "0 %" rather than "-0.00
    // %".
    const auto number = (value > -0.005 && value < 0.005) ? juce::String ("0") : juce::String (value, 2);
    return number + unitSuffix;
}

// The host's maximum length is deliberately ignored: a unit cut in half reads worse than a long text.
juce::String percentText (float value, int) { return formatWithUnit ((double) value, " %"); }
juce::String decibelText (float value, int) { return formatWithUnit ((double) value, " dB"); }

// "nan" is no number a user means; it reads like any other text without one, as 0.
namespace
{
// Upper case, without any white space, and "BARS" read as "BAR".
juce::String divisionKey (const juce::String& text)
{
    juce::String key;
    for (auto c : text.toUpperCase())
        if (! juce::CharacterFunctions::isWhitespace (c))
            key += c;

    // Both sides of a comparison go through this, so "2 bars" becomes "2BARS" and then "2BAR",
    // which matches a name written "2 Bar".
    return key.endsWith ("BARS") ? key.dropLastCharacters (1) : key;
}
} // namespace

int noteDivisionIndex (const juce::String& typed)
{
    const auto key = divisionKey (typed);

    // A linear search in which the first matching division wins.
    for (int i = 0; i < numNoteDivisions; ++i)
        if (key == divisionKey (noteDivisions[(size_t) i].name))
            return i;

    return -1;
}

double leadingNumber (const juce::String& text)
{
    const auto value = withShortExponent (text).getDoubleValue();
    return std::isnan (value) ? 0.0 : value;
}

juce::String withShortExponent (const juce::String& text)
{
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    // The search starts at 1 because an exponent needs a digit or a dot before its 'e'. Only the
    // first such 'e' is looked at.
    for (int i = 1; i < text.length(); ++i)
    {
        if ((text[i] != 'e' && text[i] != 'E') || ! (isDigit (text[i - 1]) || text[i - 1] == '.'))
            continue;

        int start = i + 1;
        if (text[start] == '+' || text[start] == '-')
            ++start;

        // Leading zeros are skipped, so "1e-000123456" counts six digits and becomes "1e-9999",
        // while "1e00042" is returned unchanged.
        while (text[start] == '0')
            ++start;

        int end = start;
        while (isDigit (text[end]))
            ++end;

        return end - start > 4 ? text.replaceSection (start, end - start, "9999") : text;
    }

    return text;
}
} // namespace Parameters
