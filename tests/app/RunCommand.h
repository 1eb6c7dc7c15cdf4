#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace tilebeat {

struct Outcome {
    int status;
    std::string output;
};

// Runs a shell command line, with its standard error joined to its output.
inline Outcome runCommand(const std::string& commandLine)
{
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    std::string output;
    std::array<char, 256> buffer {};
    while (auto count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), count);
    int status = pclose(pipe);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

} // namespace tilebeat
