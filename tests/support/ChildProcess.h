#pragma once

// A program that a test runs beside itself: started from PATH with the test's environment and a few
// variables more, its standard output and error into a file, and ended by its PID. It also ends when
// the test process dies.

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tilebeat {

class ChildProcess {
public:
    // `environment` holds NAME=value entries that are added to, or replace, the test's own.
    ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
        const std::vector<std::string>& environment = {});
    // Kills the program if it still runs.
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Sends `signalNumber` and waits for the program to end; its exit status, or -1 when it did not exit
    // by itself within a few seconds (it is then killed) or was ended by a signal.
    int stop(int signalNumber);
    // Waits up to a few seconds for the program to end by itself; its exit status, as `stop` gives it
    // (and killed when it did not end).
    int wait();
    bool isRunning();

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    std::optional<int> m_exitStatus;
};

} // namespace tilebeat
