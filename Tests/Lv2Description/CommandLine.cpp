/*
 * Runs a shell command with its standard output and error redirected into two temporary files,
 * then reads both back with the exit status; the files are deleted when runCommand returns.
 */
#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lv2check
{
namespace
{
    struct ScratchFile
    {
        ScratchFile()
        {
            char name[] = "/tmp/spindrel-lv2check-XXXXXX";
            // mkstemp creates the file and fills in the Xs; only the name is needed, so the
            // descriptor is closed.
            const int fd = mkstemp (name);
            if (fd >= 0)
                close (fd);
            path = name;
        }

        ~ScratchFile() { std::remove (path.c_str()); }

        std::string contents() const
        {
            std::ifstream in (path);
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }

        std::string path;
    };
} // namespace

CommandResult runCommand (const std::string& shellCommand)
{
    ScratchFile out, err;
    const int raw = std::system ((shellCommand + " >'" + out.path + "' 2>'" + err.path + "'").c_str());

    CommandResult result;
    // The status is -1 when std::system fails or the command did not exit normally, such as on a
    // signal.
    result.status = (raw != -1 && WIFEXITED (raw)) ? WEXITSTATUS (raw) : -1;
    result.out = out.contents();
    result.err = err.contents();
    return result;
}
} // namespace lv2check
