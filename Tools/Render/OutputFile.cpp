#include "OutputFile.h"

#include "FileDescriptorStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
juce::String text (const std::string& path) { return juce::String::fromUTF8 (path.c_str()); }

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// Follows the last part of the path through symbolic links, as open() would,
// but stops at the first name that is not a link even when it does not exist:
// a dangling link leads to the file it names, which is then created.
bool followLinks (std::string& path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return true;

        std::vector<char> link ((size_t) PATH_MAX + 1);
        const auto length = ::readlink (path.c_str(), link.data(), link.size() - 1);
        if (length < 0)
            return true;

        const std::string linked (link.data(), (size_t) length);
        path = ! linked.empty() && linked[0] == '/' ? linked : folderOf (path) + "/" + linked;
    }

    return false;
}

//==============================================================================
// A render stopped with Ctrl-C (or asked politely to end) must not leave its
// temporary file behind. The handler makes only calls that are safe in a
// signal handler, then ends the process the way the signal would have.
constexpr int maximumTemporaries = 4;
char temporaryPaths[maximumTemporaries][PATH_MAX + 1];
volatile std::sig_atomic_t temporaryInUse[maximumTemporaries];

extern "C" void removeTemporariesAndStop (int signalNumber)
{
    for (int i = 0; i < maximumTemporaries; ++i)
        if (temporaryInUse[i] != 0)
            ::unlink (temporaryPaths[i]);

    ::signal (signalNumber, SIG_DFL);
    ::raise (signalNumber);
}

void handleStopSignals()
{
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction current {};
        // A signal someone chose to ignore (nohup) stays ignored.
        if (::sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal (signalNumber, removeTemporariesAndStop);
    }
}

int rememberTemporary (const std::string& path)
{
    static const bool handled = (handleStopSignals(), true);
    juce::ignoreUnused (handled);

    for (int i = 0; i < maximumTemporaries; ++i)
    {
        if (temporaryInUse[i] == 0 && path.size() <= PATH_MAX)
        {
            std::strcpy (temporaryPaths[i], path.c_str());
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

// The temporary file's name beside the target: the target's own, hidden and
// marked, cut short where the folder's longest name would not hold it whole
// (never inside a multi-byte character). mkstemp makes it unique.
std::string temporaryPattern (const std::string& target)
{
    static const std::string mark = ".spindrel-XXXXXX";
    const auto folder = folderOf (target);
    auto name = nameOf (target);

    auto longestName = ::pathconf (folder.c_str(), _PC_NAME_MAX);
    if (longestName <= 0)
        longestName = NAME_MAX;

    const auto room = (size_t) std::max (1L, longestName - 1 - (long) mark.size());

    if (name.size() > room)
    {
        auto cut = room;
        while (cut > 0 && ((unsigned char) name[cut] & 0xc0) == 0x80)
            --cut;
        name.resize (cut);
    }

    return folder + "/." + name + mark;
}

// A rename is on the disk only once its folder is: without this, a crash soon
// after a render could bring back the old file, or none. File systems that
// cannot sync a folder say so with EINVAL, and a folder this process may write
// but not read cannot be opened for it; neither is worth failing the run for.
int syncFolder (const std::string& folder)
{
    int folderFd = -1;
    do
        folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folderFd < 0 && errno == EINTR);

    if (folderFd < 0)
        return 0;

    const int problem = ::fsync (folderFd) == 0 || errno == EINVAL ? 0 : errno;
    ::close (folderFd);
    return problem;
}

mode_t modeForNewFiles()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return (mode_t) 0666 & ~mask;
}
} // namespace

bool OutputFile::resolve (const juce::String& name, juce::String& error)
{
    abandon();
    kind = Kind::unresolved;

    if (name == standardOutputName)
    {
        if (::isatty (STDOUT_FILENO) != 0)
        {
            error = "standard output is a terminal: send -o - into a pipe or a file";
            return false;
        }

        kind = Kind::standardOutput;
        return true;
    }

    target = name.toStdString();

    if (! followLinks (target))
    {
        error = "cannot write " + name + ": too many symbolic links";
        return false;
    }

    const auto folder = folderOf (target);
    struct stat folderInfo {};

    const bool folderFound = ::stat (folder.c_str(), &folderInfo) == 0;

    if (! folderFound && errno == ENOENT)
    {
        error = "cannot write " + text (target) + ": folder " + text (folder) + " does not exist";
        return false;
    }

    if (! folderFound && errno != ENOTDIR)
    {
        error = failureText (errno);
        return false;
    }

    if (! S_ISDIR (folderInfo.st_mode))
    {
        error = "cannot write " + text (target) + ": " + text (folder) + " is not a folder";
        return false;
    }

    struct stat info {};
    const bool exists = ::stat (target.c_str(), &info) == 0;

    if (exists && S_ISDIR (info.st_mode))
    {
        error = text (target) + " is a folder";
        return false;
    }

    if (exists && S_ISSOCK (info.st_mode))
    {
        error = "cannot write " + text (target) + ": it is a socket (results go to files, devices and pipes)";
        return false;
    }

    const bool inPlace = exists && ! S_ISREG (info.st_mode);

    // A read-only file is refused even though renaming over it would work:
    // someone made it read-only on purpose. Root passes access() whatever the
    // mode says, so a file that nobody may write is refused for root too.
    const bool readOnly = exists && (::access (target.c_str(), W_OK) != 0 || (! inPlace && (info.st_mode & 0222) == 0));

    if ((! inPlace && ::access (folder.c_str(), W_OK | X_OK) != 0) || readOnly)
    {
        error = "cannot write " + text (target) + ": permission denied";
        return false;
    }

    kind = inPlace ? Kind::inPlace : Kind::regular;
    replacesExisting = exists && ! inPlace;
    existingMode = info.st_mode & 07777;
    existingOwner = info.st_uid;
    existingGroup = info.st_gid;
    return true;
}

std::unique_ptr<juce::OutputStream> OutputFile::open (juce::String& error)
{
    jassert (kind != Kind::unresolved && fd < 0);
    failure = 0;

    switch (kind)
    {
        case Kind::standardOutput:
            fd = STDOUT_FILENO;
            break;

        case Kind::inPlace:
            do
                fd = ::open (target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
            break;

        case Kind::regular:
        {
            auto pattern = temporaryPattern (target);
            fd = ::mkstemp (pattern.data());
            if (fd >= 0)
            {
                temporary = pattern;
                temporarySlot = rememberTemporary (temporary);
            }
            break;
        }

        case Kind::unresolved:
            break;
    }

    if (fd < 0)
    {
        const int problem = errno;
        error = failureText (problem);

        // The system's word is about the temporary file, which the user never
        // named. A file system may also refuse new names with ENOENT (/proc
        // passes every check, then takes no new file), and "No such file or
        // directory" of a file that is there misleads; other reasons (a full
        // disk, a read-only mount) are worth repeating.
        if (kind == Kind::regular)
            error = "cannot write " + text (target) + ": "
                    + (replacesExisting ? "the file cannot be replaced, as its folder " : "folder ") + text (folderOf (target))
                    + " cannot take a new file"
                    + (problem == ENOENT ? juce::String() : " (" + juce::String (std::strerror (problem)) + ")");
        return {};
    }

    return std::make_unique<FileDescriptorStream> (fd, failure);
}

bool OutputFile::commit (juce::String& error)
{
    int problem = failure;

    if (problem == 0 && kind == Kind::regular)
    {
        // The owner first: changing it may clear the set-id bits the mode then
        // restores. Neither is worth failing for where the system will not
        // have them set (another user's file, a file system without modes);
        // losing data is, so the sync must succeed.
        if (replacesExisting)
            (void) ::fchown (fd, existingOwner, existingGroup);

        (void) ::fchmod (fd, replacesExisting ? existingMode : modeForNewFiles());

        if (::fsync (fd) != 0)
            problem = errno;
    }

    if (problem == 0 && fd >= 0 && kind != Kind::standardOutput)
    {
        const int closing = fd;
        fd = -1;
        if (::close (closing) != 0 && errno != EINTR)
            problem = errno;
    }

    if (problem == 0 && kind == Kind::regular && ::rename (temporary.c_str(), target.c_str()) != 0)
        problem = errno;

    if (problem != 0)
    {
        error = failureText (problem);
        abandon();
        return false;
    }

    forgetTemporary (temporarySlot); // renamed: it is the target now
    temporarySlot = -1;
    temporary.clear();
    fd = -1;

    if (kind == Kind::regular)
    {
        if (const auto folderProblem = syncFolder (folderOf (target)); folderProblem != 0)
        {
            error = failureText (folderProblem) + " (the file is in place, but its folder could not be synced)";
            return false;
        }
    }

    return true;
}

void OutputFile::abandon()
{
    closeDescriptor();

    if (! temporary.empty())
    {
        ::unlink (temporary.c_str());
        forgetTemporary (temporarySlot);
        temporarySlot = -1;
        temporary.clear();
    }
}

void OutputFile::closeDescriptor()
{
    if (fd >= 0 && kind != Kind::standardOutput)
        ::close (fd);

    fd = -1;
}
