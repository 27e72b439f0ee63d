#pragma once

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

    struct NoteDivision
    {
        const char* name;
        double beats; // quarter notes; a bar is always four of them. Exact to double
                      // precision: the bar grid is counted in these over a whole song.
    };

    // Shared by the speed and refresh choices: the index is the choice index.
    // Ordered by note value (triplet, straight, dotted), so not by length.
    inline constexpr int numNoteDivisions = 20;
    inline constexpr std::array<NoteDivision, numNoteDivisions> noteDivisions { {
        { "1/64 T", 1.0 / 24.0 }, { "1/64", 1.0 / 16.0 }, { "1/64 D", 3.0 / 32.0 },
        { "1/32 T", 1.0 / 12.0 }, { "1/32", 1.0 / 8.0 },  { "1/32 D", 3.0 / 16.0 },
        { "1/16 T", 1.0 / 6.0 },  { "1/16", 1.0 / 4.0 },  { "1/16 D", 3.0 / 8.0 },
        { "1/8 T", 1.0 / 3.0 },   { "1/8", 1.0 / 2.0 },   { "1/8 D", 3.0 / 4.0 },
        { "1/4 T", 2.0 / 3.0 },   { "1/4", 1.0 },          { "1/4 D", 3.0 / 2.0 },
        { "1/2 T", 4.0 / 3.0 },   { "1/2", 2.0 },          { "1/2 D", 3.0 },
        { "1 BAR", 4.0 },          { "2 BARS", 8.0 },
    } };

    inline constexpr int defaultSpeedIndex = 7;    // "1/16"
    inline constexpr int defaultRefreshIndex = 16; // "1/2"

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
