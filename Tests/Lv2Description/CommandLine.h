#pragma once

#include <string>

namespace lv2check
{
struct CommandResult
{
    int status = -1;
    std::string out, err;
};

// Runs a shell command and keeps what it wrote to each stream apart, so that
// a warning on stderr cannot hide in a long listing on stdout.
CommandResult runCommand (const std::string& shellCommand);
} // namespace lv2check
