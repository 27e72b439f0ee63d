#pragma once

// Pixel checks shared by the editor's picture tests.

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace editortest
{
// The smallest rectangle holding every pixel in which the two images differ,
// or nothing when they are equal. The images must have the same size.
inline std::optional<juce::Rectangle<int>> differenceBounds (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int left = a.getWidth(), top = a.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    if (right < 0)
        return std::nullopt;
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

inline int countNotOpaque (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += pixels.getPixelColour (x, y).getAlpha() != 255 ? 1 : 0;
    return count;
}

inline juce::String describe (juce::Colour c) { return "#" + c.toDisplayString (true); }
} // namespace editortest
