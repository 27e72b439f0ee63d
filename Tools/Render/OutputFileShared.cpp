// The parts of OutputFile that are the same on every system: its names in
// messages, and writing a whole small file. OutputFile.cpp (POSIX) and
// OutputFileWindows.cpp hold the system's own ways of writing safely.

#include "OutputFile.h"

#include <cstring>

OutputFile::~OutputFile() { abandon(); }

juce::String OutputFile::writtenName() const
{
    return kind == Kind::standardOutput ? juce::String (standardOutputName) : juce::String::fromUTF8 (target.c_str());
}

juce::String OutputFile::failureText (int errorNumber) const
{
    return "cannot write " + writtenName() + ": " + juce::String (std::strerror (errorNumber));
}

bool OutputFile::writeWhole (const juce::String& name, const juce::MemoryBlock& bytes, juce::String& error)
{
    OutputFile file;

    if (! file.resolve (name, error))
        return false;

    if (auto stream = file.open (error))
        stream->write (bytes.getData(), bytes.getSize());
    else
        return false;

    return file.commit (error);
}
