#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the settings block a host hands back. The plug-in restores from it,
// and spindrel-render checks a settings file with it before handing it over.
namespace SettingsBlock
{
// A block the plug-in writes is well under 1 KB. Anything larger than this is
// refused before any of it is read, so that no block can keep a host busy.
inline constexpr int largestSize = 64 * 1024;

// A block the plug-in writes nests two deep (PARAMETERS, then PARAM). JUCE's
// XML reader recurses once per level, and a host may restore on a thread with
// a small stack, so deeper text than this is refused before that reader runs.
inline constexpr int deepestNesting = 16;

// The document of a settings block, or nothing when the block is not one that
// restores: larger than largestSize, not "VC2!", its length and text, text that
// is not valid UTF-8 or holds over-long forms, nesting deeper than
// deepestNesting, an attribute repeated within an element or named
// "base64:...", a reference to an entity other than XML's five and numbered
// characters, text JUCE's reader
// would loop on or fail to read, a document element not named PARAMETERS (in
// any letter case), or content that a save would write back longer than
// largestSize allows, less 2 KB kept for the parameters' own elements (so that
// every block the plug-in saves restores again).
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);
} // namespace SettingsBlock
