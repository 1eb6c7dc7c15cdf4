#pragma once

#include <string>

namespace tilebeat {

struct CommandOutcome {
    // The exit status, or -1 when the command did not exit by itself.
    int status;
    // Standard output and standard error together.
    std::string output;
};

// Runs a command line through the shell.
CommandOutcome runCommand(const std::string& commandLine);

} // namespace tilebeat
