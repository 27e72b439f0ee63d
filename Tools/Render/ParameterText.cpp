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
    auto* const start = text.toRawUTF8();
    auto* p = start;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (isDigit (*p)) { ++p; ++digits; }
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p)) { ++p; ++digits; }
    }

    if (digits == 0)
        return 0;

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

// The unit this parameter writes after its number ("%", "dB" or nothing),
// read off its own text rather than kept in a second list here.
juce::String unitOf (juce::RangedAudioParameter& parameter)
{
    const auto text = parameter.getText (parameter.getDefaultValue(), 1024);
    return text.substring (leadingNumberLength (text)).trim();
}

juce::String plainText (float value)
{
    auto text = juce::String (value, 2);
    return text.containsChar ('.') ? text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : text;
}

bool parseChoice (juce::AudioParameterChoice& choice, const juce::String& valueText, Parsed& result, juce::String& error)
{
    auto name = valueText.trim();

    // "1 bar" and "1/8 d" are meant as "1 BAR" and "1/8 D".
    if (! choice.choices.contains (name))
        if (const int index = choice.choices.indexOf (name, true); index >= 0)
            name = choice.choices[index];

    if (! choice.choices.contains (name))
    {
        error = "not one of " + choice.choices.joinIntoString (", ");
        return false;
    }

    result.normalised = static_cast<juce::RangedAudioParameter&> (choice).getValueForText (name);
    return true;
}

bool parseSwitch (juce::RangedAudioParameter& parameter, const juce::String& valueText, Parsed& result, juce::String& error)
{
    const auto word = valueText.trim().toLowerCase();
    static const juce::StringArray known { "0", "1", "off", "on", "no", "yes", "false", "true" };

    if (! known.contains (word))
    {
        error = "not 0, 1, off, on, no, yes, false or true";
        return false;
    }

    result.normalised = parameter.getValueForText (word);
    return true;
}

bool parseNumber (juce::RangedAudioParameter& parameter, const juce::String& valueText, Parsed& result, juce::String& error)
{
    const int numberLength = leadingNumberLength (valueText);
    const auto unit = unitOf (parameter);
    const auto rest = valueText.substring (numberLength).trim();

    if (numberLength == 0 || (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unit)))
    {
        error = unit.isEmpty() ? juce::String ("not a number") : "not a number in " + unit;
        return false;
    }

    result.normalised = parameter.getValueForText (valueText);

    const auto& range = parameter.getNormalisableRange();
    const auto typed = valueText.getFloatValue();

    if (typed < range.start || typed > range.end)
        result.note = plainText (typed) + " is outside " + plainText (range.start) + " to " + plainText (range.end)
                      + ", using " + parameter.getText (result.normalised, 1024);

    return true;
}

// Division lengths are simple fractions of a beat; show them as such.
juce::String fractionText (float value)
{
    for (int denominator = 1; denominator <= 96; ++denominator)
    {
        const auto numerator = std::round (value * (float) denominator);
        if (numerator >= 1.0f && std::abs (value * (float) denominator - numerator) < 1.0e-4f)
            return denominator == 1 ? juce::String ((int) numerator) : juce::String ((int) numerator) + "/" + juce::String (denominator);
    }
    return juce::String (value, 4);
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

bool parse (juce::RangedAudioParameter& parameter, const juce::String& valueText, Parsed& result, juce::String& error)
{
    result = {};
    bool ok = false;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        ok = parseChoice (*choice, valueText, result, error);
    else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        ok = parseSwitch (parameter, valueText, result, error);
    else
        ok = parseNumber (parameter, valueText, result, error);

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
            defaults.add (plainText (parameter->convertFrom0to1 (normalised)).paddedRight (' ', 5) + "\""
                          + parameter->getText (normalised, 1024) + "\"");
        }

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
