// Where spindrel-render's result goes: a regular file is replaced whole, with
// its mode and owner, a symbolic link stays a link, a named pipe is written
// into and stays a pipe, standard output carries WAV, and what cannot be
// written is refused before anything is created.

#include "RenderToolFixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
struct stat statusOf (const juce::File& f, bool followLinks = true)
{
    struct stat info {};
    const auto path = f.getFullPathName().toStdString();
    EXPECT_EQ (followLinks ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info), 0) << path;
    return info;
}

mode_t currentUmask()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return mask;
}

// The render as the tool writes it to a regular file, for comparing with what other destinations receive.
ReadAudio readBack (const juce::File& f)
{
    ReadAudio result;
    EXPECT_TRUE (readWav (f, result)) << "no readable WAV at " << f.getFullPathName();
    return result;
}

// Reads a named pipe on a thread until the writer closes it.
class PipeReader
{
public:
    explicit PipeReader (const juce::File& fifo)
        : path (fifo.getFullPathName().toStdString()),
          thread ([this]
          {
              const int fd = ::open (path.c_str(), O_RDONLY);
              if (fd < 0)
                  return;
              char chunk[65536];
              for (ssize_t n; (n = ::read (fd, chunk, sizeof (chunk))) > 0;)
                  bytes.append (chunk, (size_t) n);
              ::close (fd);
          })
    {
    }

    // Waits for the end; a writer that never came is stood in for, so the thread always ends.
    juce::MemoryBlock finish()
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
        thread.join();
        return bytes;
    }

private:
    std::string path;
    juce::MemoryBlock bytes;
    std::thread thread;
};
} // namespace

class RenderDestination : public RenderToolFixture
{
protected:
    void SetUp() override
    {
        RenderToolFixture::SetUp();
        writeFloatWav (file ("in.wav"), makeTestSignal (2, 24000, 48000.0), 48000.0);
        ASSERT_EQ (runTool ({ "in.wav", "-o", "reference.wav", "-q" }).exitCode, 0);
        reference = readBack (file ("reference.wav"));
    }

    void expectReference (const ReadAudio& received, const juce::String& where) const
    {
        EXPECT_EQ (received.bitsPerSample, 24) << where;
        EXPECT_EQ (firstDifference (received.audio, reference.audio), -1) << where << ": not the same render";
    }

    ReadAudio reference;
};

// Property: an existing regular file is replaced by a complete new one that
// keeps its permission bits (here 0600) and, when the test may set one, its
// owner (another user's, when run as root); a new file gets 0666 less the
// umask. Nothing else is left in the folder.
TEST_F (RenderDestination, ReplacesARegularFileKeepingItsModeAndOwner)
{
    const bool canChangeOwner = ::geteuid() == 0;
    const uid_t otherUser = 65534;

    ASSERT_TRUE (file ("take.wav").replaceWithText ("an older take"));
    ASSERT_EQ (::chmod (file ("take.wav").getFullPathName().toRawUTF8(), 0600), 0);
    if (canChangeOwner)
    {
        ASSERT_EQ (::chown (file ("take.wav").getFullPathName().toRawUTF8(), otherUser, otherUser), 0);
    }

    const auto run = runTool ({ "in.wav", "-o", "take.wav" });
    ASSERT_EQ (run.exitCode, 0) << run.standardError;
    expectReference (readBack (file ("take.wav")), "replaced file");

    const auto info = statusOf (file ("take.wav"));
    EXPECT_EQ (info.st_mode & 07777, 0600u) << "mode not kept";
    if (canChangeOwner)
    {
        EXPECT_TRUE (info.st_uid == otherUser && info.st_gid == otherUser) << "owner not kept: " << info.st_uid;
    }

    ASSERT_EQ (runTool ({ "in.wav", "-o", "new.wav" }).exitCode, 0);
    EXPECT_EQ (statusOf (file ("new.wav")).st_mode & 07777, 0666u & ~currentUmask());

    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "in.wav", "new.wav", "reference.wav", "take.wav" }));
}

// Property: a name as long as the folder allows renders like any other, new
// or replacing a file, the settings file too: the temporary name beside it
// stays within the folder's longest name (NAME_MAX, 255 bytes here), even
// where it has to be cut inside a two-byte character. Nothing else is left.
TEST_F (RenderDestination, NamesAsLongAsTheFolderAllowsRender)
{
    const auto longestName = (int) ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    ASSERT_GE (longestName, 250) << "this folder's names are too short for the test";

    const auto twoByte = juce::String::fromUTF8 ("\xc3\xa9");
    const juce::String names[] = {
        juce::String::repeatedString ("a", 246) + ".wav",                      // 250 bytes
        juce::String::repeatedString ("b", longestName - 4) + ".wav",          // the longest
        juce::String::repeatedString (twoByte, 123) + ".wav",                  // 250 bytes
    };

    auto expected = filesInFolder();

    for (const auto& name : names)
    {
        const auto stateName = name.dropLastCharacters (4) + ".bin";
        SCOPED_TRACE (juce::String (name.getNumBytesAsUTF8()) + "-byte name " + name.substring (0, 8) + "...");

        for (const auto* what : { "new", "replacing" })
        {
            const auto run = runTool ({ "in.wav", "-o", name, "--save-state", stateName, "-q" });
            ASSERT_EQ (run.exitCode, 0) << what << ": " << run.standardError;
            expectReference (readBack (file (name)), what);
            EXPECT_TRUE (file (stateName).getSize() > 0) << what << ": no settings file";
        }

        expected.addArray ({ name, stateName });
    }

    expected.sort (false);
    auto found = filesInFolder();
    found.sort (false);
    EXPECT_EQ (found, expected) << "something other than the results was left behind";
}

// Property: a symbolic link (relative or absolute, to an existing file or to
// a name not yet there) stays the same link, and the file it names receives
// the render, keeping that file's mode.
TEST_F (RenderDestination, FollowsSymbolicLinks)
{
    ASSERT_TRUE (file ("takes").createDirectory());
    ASSERT_TRUE (file ("takes/final.wav").replaceWithText ("older"));
    ASSERT_EQ (::chmod (file ("takes/final.wav").getFullPathName().toRawUTF8(), 0640), 0);

    struct Case { const char* link; juce::String linkedTo; const char* target; bool targetExists; };
    const Case cases[] = {
        { "relative.wav", "takes/final.wav", "takes/final.wav", true },
        { "absolute.wav", file ("takes/final.wav").getFullPathName(), "takes/final.wav", true },
        { "dangling.wav", "takes/not-yet.wav", "takes/not-yet.wav", false },
        { "chain.wav", "relative.wav", "takes/final.wav", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.link);
        ASSERT_EQ (::symlink (c.linkedTo.toRawUTF8(), file (c.link).getFullPathName().toRawUTF8()), 0);
        // Emptied in place: JUCE's replaceWithText would itself replace the file and lose its mode.
        if (c.targetExists)
            ASSERT_EQ (::truncate (file (c.target).getFullPathName().toRawUTF8(), 0), 0);
        else
            ASSERT_FALSE (file (c.target).exists());

        const auto run = runTool ({ "in.wav", "-o", c.link });
        ASSERT_EQ (run.exitCode, 0) << run.standardError;

        EXPECT_TRUE (S_ISLNK (statusOf (file (c.link), false).st_mode)) << "the link was replaced";
        EXPECT_EQ (file (c.link).getLinkedTarget().getFullPathName(), file (c.linkedTo).getFullPathName());
        expectReference (readBack (file (c.target)), c.target);
    }

    EXPECT_EQ (statusOf (file ("takes/final.wav")).st_mode & 07777, 0640u);
}

// Property: a named pipe is opened and written in place: the reader gets the
// whole render as a WAV stream (header with the right length, the same
// samples as a file render) and the pipe is still a pipe afterwards.
// Standard output ("-o -") carries the same stream, into a file or through a
// pipe, with the summary line on standard error.
TEST_F (RenderDestination, WritesPipesAndStandardOutputInPlace)
{
    ASSERT_EQ (::mkfifo (file ("listen").getFullPathName().toRawUTF8(), 0644), 0);

    PipeReader reader (file ("listen"));
    const auto run = runTool ({ "in.wav", "-o", "listen" });
    const auto received = reader.finish();
    ASSERT_EQ (run.exitCode, 0) << run.standardError;

    EXPECT_TRUE (S_ISFIFO (statusOf (file ("listen"), false).st_mode)) << "the pipe was replaced";
    ASSERT_TRUE (captureFolder.getChildFile ("from-pipe.wav").replaceWithData (received.getData(), received.getSize()));
    expectReference (readBack (captureFolder.getChildFile ("from-pipe.wav")), "named pipe");

    const auto toFile = runTool ({ "in.wav", "-o", "-" });
    ASSERT_EQ (toFile.exitCode, 0) << toFile.standardError;
    expectReference (readBack (standardOutputFile()), "standard output into a file");
    EXPECT_TRUE (toFile.standardError.contains ("standard output") && toFile.standardError.contains ("real time"))
        << "no summary on standard error: " << toFile.standardError;

    const auto piped = captureFolder.getChildFile ("piped.wav");
    const auto throughPipe = runTool ({ "in.wav", "-o", "-", "--bits", "32f" }, piped);
    ASSERT_EQ (throughPipe.exitCode, 0) << throughPipe.standardError;
    const auto floats = readBack (piped);
    EXPECT_TRUE (floats.usesFloatingPointData);
    EXPECT_EQ (floats.audio.getNumSamples(), reference.audio.getNumSamples());
}

// Property: what cannot be written in place is refused before anything is
// opened or created, with one line: a socket, AIFF or FLAC into a pipe
// (their writers go back to fix the header). The socket and pipe stay as they were.
TEST_F (RenderDestination, RefusesWhatCannotBeWrittenInPlace)
{
    ASSERT_EQ (::mkfifo (file ("pipe.aiff").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (file ("pipe.flac").getFullPathName().toRawUTF8(), 0644), 0);

    const int socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (socketFd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = file ("socket.wav").getFullPathName().toStdString();
    ASSERT_LT (socketPath.size(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.c_str());
    ASSERT_EQ (::bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    struct Case { const char* output; const char* messageContains; };
    const Case cases[] = {
        { "socket.wav", "socket" },
        { "pipe.aiff", "AIFF cannot be written to a pipe" },
        { "pipe.flac", "FLAC cannot be written to a pipe" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto run = runTool ({ "in.wav", "-o", c.output });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.standardError.contains (c.messageContains)) << run.standardError;
        EXPECT_EQ (run.standardError.trim().indexOfChar ('\n'), -1) << run.standardError;
    }

    EXPECT_TRUE (S_ISSOCK (statusOf (file ("socket.wav"), false).st_mode));
    EXPECT_TRUE (S_ISFIFO (statusOf (file ("pipe.aiff"), false).st_mode));
    ::close (socketFd);
    ::unlink (socketPath.c_str()); // JUCE's recursive delete passes sockets by

}

// Property: a regular file that nobody may write (0444, 0400, 0440 another
// user's) is refused, as the audio output or as the settings file, with exit
// 1 and one line saying "permission denied", and is left as it was (its bytes
// and mode), with nothing else in the folder: for every user, root too, who
// could rename over it. A file someone may write (0644, and 0464 as root,
// whom a group's write bit admits) is replaced.
TEST_F (RenderDestination, RefusesAReadOnlyFileForEveryUser)
{
    const bool isRoot = ::geteuid() == 0;
    struct Case { const char* name; mode_t mode; bool otherOwner, rootOnly; const char* option; bool refused; };
    const Case cases[] = {
        { "locked.wav", 0444, false, false, "-o", true },
        { "mine.wav", 0400, false, false, "-o", true },
        { "theirs.wav", 0440, true, true, "-o", true },       // only root can give a file away
        { "locked.state", 0444, false, false, "--save-state", true },
        { "open.wav", 0644, false, false, "-o", false },
        { "group-writes.wav", 0464, false, true, "-o", false }, // its owner may not write it, root may
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option) + " " + c.name + ", mode " + juce::String (juce::String::formatted ("%o", (unsigned) c.mode)));
        if (c.rootOnly && ! isRoot)
            continue;

        const auto target = file (c.name);
        ASSERT_TRUE (target.replaceWithText ("kept as it is"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), c.mode), 0);
        if (c.otherOwner)
            ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 65534, 65534), 0);

        const auto before = filesInFolder();
        const auto run = juce::String (c.option) == "-o" ? runTool ({ "in.wav", "-o", c.name, "-q" })
                                                        : runTool ({ "in.wav", "-o", "with-state.wav", "--save-state", c.name, "-q" });

        if (c.refused)
        {
            EXPECT_EQ (run.exitCode, 1) << "a read-only file was not refused";
            EXPECT_TRUE (run.standardError.contains (juce::String ("cannot write ") + target.getFullPathName())
                         && run.standardError.contains ("permission denied")) << run.standardError;
            EXPECT_EQ (run.standardError.trim().indexOfChar ('\n'), -1) << run.standardError;
            EXPECT_EQ (target.loadFileAsString(), "kept as it is");
            EXPECT_EQ (statusOf (target).st_mode & 07777, c.mode) << "mode changed";
            EXPECT_EQ (filesInFolder(), before) << "something was written beside it";
        }
        else
        {
            ASSERT_EQ (run.exitCode, 0) << run.standardError;
            expectReference (readBack (target), c.name);
        }
    }
}

// Property: what cannot be written in /proc is refused with one line that
// names the real reason, never "No such file or directory" of a file that
// exists: /proc/version is read-only (0444), and a new name there passes
// root's checks, then the folder takes no new file (not even the temporary
// one the result is written to first). A user other than root meets
// "permission denied" at the folder. /proc/version stays as it was.
TEST_F (RenderDestination, SaysWhyAFolderTakesNoNewFile)
{
    const juce::File version ("/proc/version");
    ASSERT_TRUE (version.existsAsFile()) << "no /proc here";
    const auto before = version.loadFileAsString();
    const bool isRoot = ::geteuid() == 0;

    struct Case { const char* output; const char* rootReads; };
    const Case cases[] = {
        { "/proc/version", "cannot write /proc/version: permission denied" },
        { "/proc/spindrel-new.wav", "cannot write /proc/spindrel-new.wav: folder /proc cannot take a new file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.output);
        const auto run = runTool ({ "in.wav", "-o", c.output, "-q" });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_FALSE (run.standardError.contains ("No such file or directory")) << "says the file is missing: " << run.standardError;
        EXPECT_TRUE (run.standardError.contains (isRoot ? c.rootReads : "permission denied")) << run.standardError;
        EXPECT_EQ (run.standardError.trim().indexOfChar ('\n'), -1) << run.standardError;
    }

    EXPECT_EQ (version.loadFileAsString(), before);
}

// Property: a render stopped part-way by SIGINT (Ctrl-C), SIGTERM or SIGHUP
// ends as that signal ends a process, leaves no temporary file behind and
// the file it would have replaced untouched. (The render is slowed with
// one-sample blocks so that it is caught while writing.)
TEST_F (RenderDestination, StoppedRenderLeavesNoTemporaryFile)
{
    writeFloatWav (file ("long.wav"), makeTestSignal (2, 60 * 48000, 48000.0), 48000.0);
    const auto before = filesInFolder();

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE ("signal " + juce::String (signalNumber));
        ASSERT_TRUE (file ("take.wav").replaceWithText ("the take before"));

        const ToolCommand command (folder, { "long.wav", "-o", "take.wav", "--block", "1", "-q" });
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
            command.execInChild();

        // Wait until the temporary file is there, so the render is under way.
        bool writing = false;
        for (int tries = 0; tries < 1000 && ! writing; ++tries)
        {
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".take.wav.*", juce::File::findFiles, juce::File::FollowSymlinks::no))
                writing = writing || entry.getFile().getSize() > 0;
            if (! writing)
                juce::Thread::sleep (10);
        }

        ::kill (pid, signalNumber);
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (writing) << "never saw the render writing";
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "status " << status;

        auto expected = before;
        expected.add ("take.wav");
        expected.sort (false);
        EXPECT_EQ (filesInFolder(), expected) << "something was left behind";
        EXPECT_EQ (file ("take.wav").loadFileAsString(), "the take before");
    }
}
