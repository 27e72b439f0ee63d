#pragma once

#include <juce_core/juce_core.h>

// Settings text written straight into a block in JUCE's binary wrapper ("VC2!",
// the length, the text and its terminator), as a hand-edited or foreign
// project would carry it.
inline juce::MemoryBlock settingsBlockHolding (const juce::String& xml)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = (juce::uint32) xml.getNumBytesAsUTF8();
    block.append (&length, 4);
    block.append (xml.toRawUTF8(), length + 1);
    return block;
}
