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

// Put before a JACK tool (jack_lsp, jack_connect, jack_transport) in a command line: libjack can hang
// inside jack_client_close for good while servers start and stop beside it, and the bound then ends
// the tool (status 124) instead of the test run.
inline constexpr const char* boundedJackTool = "timeout -k 1 10 ";

} // namespace tilebeat
