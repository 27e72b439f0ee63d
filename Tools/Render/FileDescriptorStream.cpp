/*
 * Buffers writes in a 64 KiB block and passes them to ::write on overflow, on flush, before a seek
 * and on destruction; a write that overflows the buffer and is at least its size goes straight out
 * after what was buffered. The first failing write stores its errno in the owner's int, after
 * which write and setPosition refuse.
 */
#include "FileDescriptorStream.h"

#include <cerrno>
#include <unistd.h>

FileDescriptorStream::FileDescriptorStream (int descriptor, int& failure) : fd (descriptor), firstError (failure) {}

FileDescriptorStream::~FileDescriptorStream() { flush(); }

void FileDescriptorStream::flush()
{
    // used is cleared only when every byte went out, so after a failure the bytes stay buffered
    // and setPosition refuses.
    if (used > 0 && writeOut (buffer.get(), used))
        used = 0;
}

bool FileDescriptorStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return true;

    flush();

    if (firstError != 0 || used > 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        return false;

    position = newPosition;
    return true;
}

bool FileDescriptorStream::write (const void* data, size_t numBytes)
{
    if (firstError != 0)
        return false;

    auto* bytes = static_cast<const char*> (data);

    if (used + numBytes > bufferSize)
    {
        flush();

        if (numBytes >= bufferSize)
        {
            if (firstError != 0 || ! writeOut (bytes, numBytes))
                return false;

            position += (juce::int64) numBytes;
            return true;
        }
    }

    if (firstError != 0)
        return false;

    std::memcpy (buffer.get() + used, bytes, numBytes);
    used += numBytes;
    position += (juce::int64) numBytes;
    return true;
}

bool FileDescriptorStream::writeOut (const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            if (firstError == 0)
                firstError = written < 0 ? errno : EIO;
            return false;
        }

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}
