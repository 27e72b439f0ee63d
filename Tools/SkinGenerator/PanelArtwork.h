#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's background: a light hardware panel with two platters, seven
// knobs, a power key and engraved captions, drawn at four times the window's
// 800 x 500 size. Positions below are in window pixels.
namespace PanelArtwork
{
inline constexpr int scale = 4;
inline constexpr int windowWidth = 800, windowHeight = 500;

// The only part that differs between the lit and the dark picture; the key's
// glow stays inside it.
inline const juce::Rectangle<int> switchArea { 376, 150, 50, 26 };

struct Typefaces
{
    juce::Typeface::Ptr wordmark; // serif capitals of the maker's name
    juce::Typeface::Ptr title;    // heavy sans for the product name
    juce::Typeface::Ptr subtitle; // light sans
    juce::Typeface::Ptr caption;  // captions and the key's legend

    // From the Debian font packages named in scripts/setup.sh; says which file is missing otherwise.
    static Typefaces loadFromSystem (juce::String& error);
};

// Everything except the power key.
juce::Image drawPanel (const Typefaces&);

// The power key, lit blue with its glow or dark grey, drawn only inside switchArea.
void drawPowerKey (juce::Image& panel, const Typefaces&, bool lit);
} // namespace PanelArtwork
