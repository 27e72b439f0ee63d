// OutputFile on Windows (OutputFile.cpp is the POSIX one): the same promises
// through the C runtime's descriptors and MoveFileEx. A regular file, or a
// name that does not exist yet, is written under a temporary name in the same
// folder and moved over the target only once it is complete; standard output
// ("-") and devices (NUL, \\.\ names, named pipes) are written in place.
// Windows has no owner or mode bits to carry over, and no symbolic links that
// a render meets in practice: the name is taken as it is.

#include "OutputFile.h"

#include "FileDescriptorStream.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace
{
juce::String text (const std::string& path) { return juce::String::fromUTF8 (path.c_str()); }

std::wstring wide (const std::string& path) { return text (path).toWideCharPointer(); }

bool isDeviceName (const juce::String& path)
{
    const auto name = juce::File::createFileWithoutCheckingPath (path).getFileNameWithoutExtension().toUpperCase();
    return path.startsWith ("\\\\.\\") || path.startsWith ("//./") || name == "NUL" || name == "CON";
}

// A render stopped with Ctrl-C must not leave its temporary file behind.
constexpr int maximumTemporaries = 4;
constexpr size_t longestPath = 32768;
wchar_t temporaryPaths[maximumTemporaries][longestPath];
volatile std::sig_atomic_t temporaryInUse[maximumTemporaries];

extern "C" void removeTemporariesAndStop (int signalNumber)
{
    for (int i = 0; i < maximumTemporaries; ++i)
        if (temporaryInUse[i] != 0)
            ::DeleteFileW (temporaryPaths[i]);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

int rememberTemporary (const std::wstring& path)
{
    static const bool handled = (std::signal (SIGINT, removeTemporariesAndStop),
                                 std::signal (SIGTERM, removeTemporariesAndStop),
                                 std::signal (SIGBREAK, removeTemporariesAndStop),
                                 true);
    juce::ignoreUnused (handled);

    for (int i = 0; i < maximumTemporaries; ++i)
    {
        if (temporaryInUse[i] == 0 && path.size() < longestPath)
        {
            std::wcscpy (temporaryPaths[i], path.c_str());
            temporaryInUse[i] = 1;
            return i;
        }
    }

    return -1;
}

void forgetTemporary (int slot)
{
    if (slot >= 0)
        temporaryInUse[slot] = 0;
}

// Windows refuses a path of MAX_PATH (260) characters or more unless it is
// written in its long form, \\?\ and the full path; so does the C runtime.
std::wstring longPath (const std::wstring& path)
{
    if (path.size() < MAX_PATH || path.rfind (L"\\\\?\\", 0) == 0 || path.rfind (L"\\\\.\\", 0) == 0)
        return path;
    if (path.rfind (L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + path.substr (2);
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    return path;
}

// The temporary file's name beside the target: the target's own, hidden by
// its leading dot from the usual listings and marked, cut short where a name
// (255 UTF-16 units at most) would not hold it whole, never inside a pair of
// surrogates.
juce::String temporaryBeside (const juce::File& target, juce::Random& random)
{
    constexpr size_t longestName = 255;
    const auto mark = ".spindrel-" + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
    std::wstring name = target.getFileName().toWideCharPointer();
    const auto room = longestName - 1 - (size_t) mark.length();

    if (name.size() > room)
    {
        auto cut = room;
        if (IS_LOW_SURROGATE (name[cut]))
            --cut;
        name.resize (cut);
    }

    return target.getSiblingFile ("." + juce::String (name.c_str()) + mark).getFullPathName();
}

int errnoFor (DWORD windowsError)
{
    switch (windowsError)
    {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND: return ENOENT;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
        default: return EIO;
    }
}
} // namespace

bool OutputFile::resolve (const juce::String& name, juce::String& error)
{
    abandon();
    kind = Kind::unresolved;

    if (name == standardOutputName)
    {
        if (::_isatty (1) != 0)
        {
            error = "standard output is a terminal: send -o - into a pipe or a file";
            return false;
        }

        kind = Kind::standardOutput;
        return true;
    }

    target = name.toStdString();

    if (isDeviceName (name))
    {
        kind = Kind::inPlace;
        return true;
    }

    const auto file = juce::File::createFileWithoutCheckingPath (name);
    const auto folder = file.getParentDirectory();

    if (! folder.exists())
    {
        error = "cannot write " + name + ": folder " + folder.getFullPathName() + " does not exist";
        return false;
    }

    if (! folder.isDirectory())
    {
        error = "cannot write " + name + ": " + folder.getFullPathName() + " is not a folder";
        return false;
    }

    const auto attributes = ::GetFileAttributesW (longPath (wide (target)).c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;

    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        error = name + " is a folder";
        return false;
    }

    // A read-only file is refused even though it could be replaced: someone
    // made it read-only on purpose.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        error = "cannot write " + name + ": permission denied";
        return false;
    }

    kind = Kind::regular;
    replacesExisting = exists;
    return true;
}

std::unique_ptr<juce::OutputStream> OutputFile::open (juce::String& error)
{
    jassert (kind != Kind::unresolved && fd < 0);
    failure = 0;

    switch (kind)
    {
        case Kind::standardOutput:
            // Audio bytes must reach the pipe unchanged, not with line ends translated.
            ::_setmode (1, _O_BINARY);
            fd = 1;
            break;

        case Kind::inPlace:
            ::_wsopen_s (&fd, wide (target).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IWRITE);
            break;

        case Kind::regular:
        {
            const auto file = juce::File::createFileWithoutCheckingPath (text (target));
            juce::Random random;
            DWORD lastError = ERROR_SUCCESS;

            for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
            {
                const auto candidate = temporaryBeside (file, random);
                const auto path = longPath (candidate.toWideCharPointer());

                // CREATE_NEW refuses a name already taken. Others may delete
                // the file while it is open: a Ctrl-C handler, on a thread
                // of its own, removes it that way before the process ends.
                const auto handle = ::CreateFileW (path.c_str(), GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
                if (handle == INVALID_HANDLE_VALUE)
                {
                    lastError = ::GetLastError();
                    if (lastError == ERROR_FILE_EXISTS || lastError == ERROR_ALREADY_EXISTS)
                        continue;
                    break;
                }

                fd = ::_open_osfhandle ((intptr_t) handle, _O_WRONLY | _O_BINARY);
                if (fd < 0)
                {
                    lastError = ERROR_NOT_ENOUGH_MEMORY;
                    ::CloseHandle (handle);
                    ::DeleteFileW (path.c_str());
                    break;
                }

                temporary = candidate.toStdString();
                temporarySlot = rememberTemporary (path);
            }

            if (fd < 0)
                errno = errnoFor (lastError);
            break;
        }

        case Kind::unresolved:
            break;
    }

    if (fd < 0)
    {
        error = failureText (errno);
        return {};
    }

    return std::make_unique<FileDescriptorStream> (fd, failure);
}

bool OutputFile::commit (juce::String& error)
{
    int problem = failure;

    // Losing data is worth failing for, so the flush to the disk must succeed.
    if (problem == 0 && kind == Kind::regular && ::_commit (fd) != 0)
        problem = errno;

    if (problem == 0 && fd >= 0 && kind != Kind::standardOutput)
    {
        const int closing = fd;
        fd = -1;
        if (::_close (closing) != 0)
            problem = errno;
    }

    if (problem == 0 && kind == Kind::regular
        && ! ::MoveFileExW (longPath (wide (temporary)).c_str(), longPath (wide (target)).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        problem = errnoFor (::GetLastError());

    if (problem != 0)
    {
        error = failureText (problem);
        abandon();
        return false;
    }

    forgetTemporary (temporarySlot); // moved: it is the target now
    temporarySlot = -1;
    temporary.clear();
    fd = -1;
    return true;
}

void OutputFile::abandon()
{
    closeDescriptor();

    if (! temporary.empty())
    {
        ::DeleteFileW (longPath (wide (temporary)).c_str());
        forgetTemporary (temporarySlot);
        temporarySlot = -1;
        temporary.clear();
    }
}

void OutputFile::closeDescriptor()
{
    if (fd >= 0 && kind != Kind::standardOutput)
        ::_close (fd);

    fd = -1;
}
