/*
 * Runs a shell command to its end and returns its exit status with what it printed.
 */
#include "tests/support/RunCommand.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace tilebeat {

CommandOutcome runCommand(const std::string& commandLine)
{
    std::string command = commandLine + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 256> buffer {};
    // A count of 0 ends the loop, so the output is drained before `pclose` waits.
    while (auto count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), count);
    int status = pclose(pipe);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

} // namespace tilebeat
