#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Bytes written straight into a block in JUCE's binary wrapper ("VC2!", the
// length, the bytes and a terminator), as a hand-edited, damaged or foreign
// project would carry them; they need not be valid UTF-8.
inline juce::MemoryBlock settingsBlockOfBytes (const std::string& bytes)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = (juce::uint32) bytes.size();
    block.append (&length, 4);
    block.append (bytes.c_str(), bytes.size() + 1);
    return block;
}

// Settings text in that wrapper.
inline juce::MemoryBlock settingsBlockHolding (const juce::String& xml) { return settingsBlockOfBytes (xml.toStdString()); }

// Settings text in that wrapper, padded with white space inside the document
// element so that the block is the given size (or as it was, if larger).
inline juce::MemoryBlock settingsBlockPaddedTo (const juce::String& xml, int size)
{
    const auto padding = juce::jmax (0, size - (int) settingsBlockHolding (xml).getSize());
    return settingsBlockHolding (xml.replace ("</PARAMETERS>", juce::String::repeatedString (" ", padding) + "</PARAMETERS>"));
}

inline juce::String repeated (const juce::String& piece, int times)
{
    juce::MemoryOutputStream text;
    for (int i = 0; i < times; ++i)
        text << piece;
    return text.toUTF8();
}

// The document element, mix at 16, and elements nested in one another below
// it to the given number of levels, the document element the first of them.
inline juce::String nested (int levels, bool closed)
{
    const juce::String start ("<PARAMETERS><PARAM id=\"mix\" value=\"16.0\"/>");

    if (! closed)
        return start + repeated ("<a>", levels - 1);

    return start + repeated ("<a>", levels - 2) + "<a/>" + repeated ("</a>", levels - 2) + "</PARAMETERS>";
}
