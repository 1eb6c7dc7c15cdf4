#pragma once

// A private X server for a test (Xvfb, no window manager), on a display number that it picks free
// itself. Ended with the object.

#include "tests/support/ChildProcess.h"

#include <memory>
#include <optional>
#include <string>

namespace tilebeat {

class XServer {
public:
    // Starts the server and returns once clients can connect; `logFile` takes its output.
    explicit XServer(const std::filesystem::path& logFile);

    // For DISPLAY, for instance ":3".
    const std::string& display() const { return m_display; }
    // Waits a few seconds for an application's main window: the top-level window with a class
    // (WM_CLASS), as Qt's helper windows have none. Its id, or nothing when none came.
    std::optional<std::string> mainWindow() const;
    // Whether `window` is mapped, and so seen.
    bool isViewable(const std::string& window) const;
    // Asks `window` to close, as a window manager does when the user clicks its close button.
    void requestClose(const std::string& window) const;

private:
    std::unique_ptr<ChildProcess> m_process;
    std::string m_display;
};

} // namespace tilebeat
