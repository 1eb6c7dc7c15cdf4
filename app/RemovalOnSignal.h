#pragma once

// While it lives, SIGINT, SIGTERM and SIGHUP remove a file and then end the process by the same
// signal, so that an interrupted command leaves no half-written file and its caller still sees the
// signal in its status. One instance at a time.

#include <csignal>
#include <filesystem>
#include <optional>

namespace tilebeat {

class RemovalOnSignal {
public:
    explicit RemovalOnSignal(std::optional<std::filesystem::path> file);
    ~RemovalOnSignal();
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;

private:
    static void handleSignal(int);

    // Read by the handler, which may only make async-signal-safe calls.
    static inline const char* s_file = nullptr;
    std::optional<std::filesystem::path> m_file;
    struct sigaction m_previous[3] {};
};

} // namespace tilebeat
