#pragma once

#include "NoteDivisions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Parameter identifiers (saved in projects, never change them) and the names
// hosts show for them.
extern const juce::String onID, onName;
extern const juce::String speedID, speedName;
extern const juce::String refreshID, refreshName;
extern const juce::String depthID, depthName;
extern const juce::String shapeID, shapeName;
extern const juce::String offsetID, offsetName;
extern const juce::String sliceID, sliceName;
extern const juce::String inputID, inputName;
extern const juce::String mixID, mixName;
extern const juce::String outputID, outputName;

namespace Parameters
{
    // The ten identifiers in host order.
    const std::array<const juce::String*, 10>& idsInHostOrder();

    // The note divisions (NoteDivisions.h) are the speed and refresh choices.

    juce::StringArray noteDivisionNames();

    // The division a typed name means, in any letter case and spacing, with
    // "BARS" and "BAR" alike ("1/8d", "2 bar"); -1 when it names none. The
    // editor's labels and the renderer read names the same way.
    int noteDivisionIndex (const juce::String& typed);

    // "0" within 0.005 of zero, otherwise two decimals, then the unit.
    juce::String percentText (float value, int maximumLength);
    juce::String decibelText (float value, int maximumLength);
    juce::String formatWithUnit (double value, const char* unitSuffix);

    // The text's leading number; the unit may be typed or left out. Used for
    // host texts and for values typed into the editor alike.
    double leadingNumber (const juce::String& text);

    // The text with an exponent of more than four digits cut to 9999, which
    // reads the same (no float reaches 1e9999), since JUCE's number reading
    // overflows an int on a longer one.
    juce::String withShortExponent (const juce::String& text);
} // namespace Parameters
