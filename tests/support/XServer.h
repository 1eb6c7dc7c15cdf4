#pragma once

// A private X server for a test (Xvfb, no window manager), on a display number that it picks free
// itself. Ended with the object.

#include "tests/support/ChildProcess.h"

#include <memory>
#include <string>

namespace tilebeat {

class XServer {
public:
    // Starts the server and returns once clients can connect; `logFile` takes its output.
    explicit XServer(const std::filesystem::path& logFile);

    // For DISPLAY, for instance ":3".
    const std::string& display() const { return m_display; }

private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
};

} // namespace tilebeat
