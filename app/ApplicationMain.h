#pragma once

#include "platform/ui/ApplicationDelegate.h"

#include <filesystem>

namespace tilebeat {

class SessionManagerClient;
class UserDefaults;

// The application loop: starts Qt, tells `delegate` that launch finished, then shows the main window
// with the main screen from the layouts of `resourcesDirectory`, and runs until the application quits
// (the window closed, or SIGINT, SIGTERM or SIGHUP). Every other platform service must be installed
// before. Inside a session manager's session, `session` follows the window and the main screen once
// they exist; null outside one. The MIDI map is kept in `midiMap`. The process ends with the loop, with
// status 0.
[[noreturn]] void applicationMain(const char* programName, ApplicationDelegate& delegate,
    const std::filesystem::path& resourcesDirectory, SessionManagerClient* session, UserDefaults& midiMap);

} // namespace tilebeat
