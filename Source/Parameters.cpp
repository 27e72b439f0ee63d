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
    const auto number = (value > -0.005 && value < 0.005) ? juce::String ("0") : juce::String (value, 2);
    return number + unitSuffix;
}

// The host's maximum length is deliberately ignored: a unit cut in half reads worse than a long text.
juce::String percentText (float value, int) { return formatWithUnit ((double) value, " %"); }
juce::String decibelText (float value, int) { return formatWithUnit ((double) value, " dB"); }

// "nan" is no number a user means; it reads like any other text without one, as 0.
float leadingNumber (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}
} // namespace Parameters
