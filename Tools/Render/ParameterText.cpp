/*
 * Turns a value typed for one parameter into its normalised value, choosing a reader by parameter
 * type: choices take an index or a name, the switch takes one of eight words, and other parameters
 * take a number inside their range, optionally followed by their unit. Each reader leaves its
 * reason in error, and parse puts the ID and the typed text in front of it. leadingNumberLength
 * serves both the whole-number test and the split of number from unit, and unitOf takes units from
 * a table keyed by ID. listing reuses these helpers to print a padded table of parameters and note
 * divisions.
 */
#include "ParameterText.h"

#include "Parameters.h"

namespace ParameterText
{
namespace
{
// Length of the leading decimal number (sign, digits, point, exponent) after
// leading white space, or 0 when the text does not start with one.
int leadingNumberLength (const juce::String& text)
{
    // The scan works on raw UTF-8 bytes, and the terminating null fails every test below.
    // Everything it consumes is ASCII, so the byte count it returns is also a character count,
    // which callers pass to substring.
    auto* const start = text.toRawUTF8();
    auto* p = start;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-')
        ++p;

    // digits counts figures on both sides of the point, so ".5" and "5." are numbers, while ".",
    // "-" and "+." give 0.
    int digits = 0;
    while (isDigit (*p)) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p)) { ++p; ++digits; }
    }

    if (digits == 0)
        return 0;

    // The exponent is taken only when a digit follows its sign. "1e3" gives 3 and "1e-3" gives 4,
    // but in "2e" or "2e+" the length stays 1 and the letters become trailing text.
    if (*p == 'e' || *p == 'E')
    {
        auto* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (isDigit (*q))
        {
            while (isDigit (*q))
                ++q;
            p = q;
        }
    }

    return (int) (p - start);
}

// The whole text as one number (white space around it allowed), or nothing.
std::optional<double> wholeTextAsNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    // A number that stops short of the end is refused: "12abc" has a number of length 2 against 5
    // bytes. The empty check keeps blank text from counting as a number.
    if (trimmed.isEmpty() || (size_t) leadingNumberLength (trimmed) != trimmed.getNumBytesAsUTF8())
        return {};

    return Parameters::leadingNumber (trimmed);
}

// The units the editor's value labels show (Source/Editor/EditorControls.cpp). Hosts
// show the same units, except for depth and shape, whose host texts are bare
// numbers; the tests hold the two against each other.
const char* editorUnit (const juce::String& id)
{
    static const std::pair<const juce::String*, const char*> units[] = {
        { &depthID, "%" }, { &shapeID, "%" }, { &offsetID, "%" }, { &sliceID, "%" },
        { &inputID, "dB" }, { &mixID, "%" },  { &outputID, "dB" },
    };

    for (const auto& [unitId, unit] : units)
        if (*unitId == id)
            return unit;

    return "";
}

juce::String plainText (double value)
{
    // The value gets two decimals, and trailing zeros and the point are stripped only when there
    // is a point. 12.50 reads "12.5", 20.00 reads "20", and 100 stays "100".
    auto text = juce::String (value, 2);
    return text.containsChar ('.') ? text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : text;
}

// Says the value as it was typed: rounded for show, 100.004 would read as 100.
juce::String outsideText (const juce::String& typed, double start, double end, const juce::String& unit)
{
    return typed.trim() + " is outside " + plainText (start) + " to " + plainText (end) + (unit.isEmpty() ? "" : " " + unit);
}

bool parseChoice (juce::AudioParameterChoice& choice, const juce::String& valueText, float& normalised, juce::String& error)
{
    const auto lastIndex = choice.choices.size() - 1;

    // The index the listing prints beside each name.
    if (const auto number = wholeTextAsNumber (valueText))
    {
        // A text that is wholly a number is always taken as an index, never as a name, so "2.5" is
        // refused here rather than looked up.
        if (*number != std::floor (*number))
        {
            error = "not a whole number from 0 to " + juce::String (lastIndex) + ", nor one of " + choice.choices.joinIntoString (", ");
            return false;
        }

        if (*number < 0.0 || *number > (double) lastIndex)
        {
            error = outsideText (valueText, 0.0, (double) lastIndex, {});
            return false;
        }

        normalised = choice.convertTo0to1 ((float) *number);
        return true;
    }

    // Read as the editor reads them: "1 bar", "1/8d" and "1/8 D" are all meant.
    const auto index = choice.choices.size() == Parameters::numNoteDivisions ? Parameters::noteDivisionIndex (valueText)
                                                                              : choice.choices.indexOf (valueText.trim(), true);

    // Lists with the note-division count are read through Parameters::noteDivisionIndex. Any other
    // list needs one of its names, trimmed, in any letter case. A negative index means no match
    // was found.
    if (index < 0)
    {
        error = "not one of " + choice.choices.joinIntoString (", ") + ", nor an index from 0 to " + juce::String (lastIndex);
        return false;
    }

    normalised = choice.convertTo0to1 ((float) index);
    return true;
}

bool parseSwitch (juce::RangedAudioParameter& parameter, const juce::String& valueText, float& normalised, juce::String& error)
{
    const auto word = valueText.trim().toLowerCase();
    static const juce::StringArray known { "0", "1", "off", "on", "no", "yes", "false", "true" };

    if (! known.contains (word))
    {
        error = "not 0, 1, off, on, no, yes, false or true";
        return false;
    }

    normalised = parameter.getValueForText (word);
    return true;
}

bool parseNumber (juce::RangedAudioParameter& parameter, const juce::String& valueText, float& normalised, juce::String& error)
{
    const int numberLength = leadingNumberLength (valueText);
    const auto unit = unitOf (parameter);
    const auto rest = valueText.substring (numberLength).trim();

    // When the unit is "%", "50%" and "50 %" pass. "-6dB" is refused for its unit and "abc" for
    // having no number. A parameter with no unit refuses any trailing text.
    if (numberLength == 0 || (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unit)))
    {
        error = unit.isEmpty() ? juce::String ("not a number") : "not a number in " + unit;
        return false;
    }

    const auto typed = Parameters::leadingNumber (valueText.substring (0, numberLength));
    const auto& range = parameter.getNormalisableRange();

    // The check uses the typed number before any conversion, so 100.004 against an end of 100 is
    // refused.
    if (typed < range.start || typed > range.end)
    {
        error = outsideText (valueText.substring (0, numberLength), range.start, range.end, unit);
        return false;
    }

    normalised = parameter.convertTo0to1 ((float) typed);
    return true;
}

// Division lengths are simple fractions of a beat; show them as such.
juce::String fractionText (float value)
{
    // Denominators are tried from 1 upward, and the first that makes a whole numerator within 1e-4
    // wins. For example, 0.75 fails for 1, 2 and 3 and reads "3/4" at 4, while 4.0 reads "4".
    // Numerators below 1 are not taken, so tiny values fall through to four decimals.
    for (int denominator = 1; denominator <= 96; ++denominator)
    {
        const auto numerator = std::round (value * (float) denominator);
        if (numerator >= 1.0f && std::abs (value * (float) denominator - numerator) < 1.0e-4f)
            return denominator == 1 ? juce::String ((int) numerator) : juce::String ((int) numerator) + "/" + juce::String (denominator);
    }
    return juce::String (value, 4);
}

// A value as the editor's label shows it: "100.00 %", "0 dB", "1/2". The
// host's own texts differ (depth and shape are bare numbers there); the
// switch, which the editor shows as a button, reads as the host shows it.
juce::String editorText (juce::RangedAudioParameter& parameter, float normalised)
{
    // Only parameters with a unit are formatted here, from their real value with a space before
    // the unit. Choices and the switch get an empty unit from unitOf and use their own text.
    if (const auto unit = unitOf (parameter); unit.isNotEmpty())
        return Parameters::formatWithUnit ((double) parameter.convertFrom0to1 (normalised), (" " + unit).toRawUTF8());

    return parameter.getText (normalised, 1024);
}

juce::String rangeText (juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        return "0 to " + juce::String (choice->choices.size() - 1) + ", a note division";

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return "0 (off) or 1 (on)";

    const auto& range = parameter.getNormalisableRange();
    auto text = plainText (range.start) + " to " + plainText (range.end);
    if (const auto unit = unitOf (parameter); unit.isNotEmpty())
        text << " " << unit;
    return text << ", step " << plainText (range.interval);
}
} // namespace

juce::String unitOf (juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr || dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return {};

    return editorUnit (parameter.getParameterID());
}

bool parse (juce::RangedAudioParameter& parameter, const juce::String& valueText, float& normalised, juce::String& error)
{
    bool ok = false;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        ok = parseChoice (*choice, valueText, normalised, error);
    else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        ok = parseSwitch (parameter, valueText, normalised, error);
    else
        ok = parseNumber (parameter, valueText, normalised, error);

    // Each reader leaves only its reason, and the ID and the text as typed go in front: ID="abc":
    // not a number in %.
    if (! ok)
        error = parameter.getParameterID() + "=\"" + valueText + "\": " + error;

    return ok;
}

juce::String listing (juce::AudioProcessor& processor)
{
    juce::StringArray ids, names, ranges, defaults;

    ids.add ("ID");
    names.add ("Name");
    ranges.add ("Range");
    defaults.add ("Default");

    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto normalised = parameter->getDefaultValue();
            ids.add (parameter->getParameterID());
            names.add (parameter->getName (1024));
            ranges.add (rangeText (*parameter));
            // The default appears twice: first as a plain number padded to five characters, then
            // in quotes as the editor's label shows it.
            defaults.add (plainText (parameter->convertFrom0to1 (normalised)).paddedRight (' ', 5) + "\""
                          + editorText (*parameter, normalised) + "\"");
        }

    // Each column's width is its longest entry, header included, plus two spaces of gap. The last
    // column is not padded.
    const auto widest = [] (const juce::StringArray& column)
    {
        int width = 0;
        for (const auto& s : column)
            width = juce::jmax (width, s.length());
        return width + 2;
    };

    juce::String text;
    for (int row = 0; row < ids.size(); ++row)
        text << ids[row].paddedRight (' ', widest (ids)) << names[row].paddedRight (' ', widest (names))
             << ranges[row].paddedRight (' ', widest (ranges)) << defaults[row] << "\n";

    text << "\nNote divisions for speed and refresh (index, name, length in beats; a bar is 4 beats):\n";

    for (int i = 0; i < Parameters::numNoteDivisions; ++i)
    {
        const auto& division = Parameters::noteDivisions[(size_t) i];
        text << juce::String (i).paddedLeft (' ', 4) << "  " << juce::String (division.name).paddedRight (' ', 8)
             << fractionText (division.beats) << "\n";
    }

    return text;
}
} // namespace ParameterText
