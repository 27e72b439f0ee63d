#pragma once

#include <juce_core/juce_core.h>

// A buffered output stream over a POSIX file descriptor that some other object
// owns. JUCE's FileOutputStream opens by name, read-write, creating the file and
// appending: right for a regular file, wrong for a pipe (opened read-write it
// becomes its own reader and a vanished reader is never noticed) or a device.
// The first failure is kept, as an errno value, in a slot the owner reads after
// the stream is gone, since writers flush their last bytes while being deleted.
class FileDescriptorStream : public juce::OutputStream
{
public:
    FileDescriptorStream (int descriptor, int& failure);
    ~FileDescriptorStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override; // false where the descriptor cannot seek
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeOut (const char* data, size_t numBytes);

    static constexpr size_t bufferSize = 1 << 16;

    const int fd;
    int& firstError;
    juce::HeapBlock<char> buffer { bufferSize };
    size_t used = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (FileDescriptorStream)
};
