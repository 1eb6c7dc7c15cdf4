#pragma once

// Without a display Qt aborts the process; tilebeat says so in one line and exits with status 1.

#include <string_view>

namespace tilebeat {

constexpr int noDisplayStatus = 1;
constexpr std::string_view noDisplayMessage
    = "tilebeat: no display: set DISPLAY or WAYLAND_DISPLAY, or run with QT_QPA_PLATFORM=offscreen";

// Whether the environment names a display for Qt's platform: a platform chosen in QT_QPA_PLATFORM
// other than X11 (xcb) or Wayland needs none (offscreen, vnc, ...); X11 needs DISPLAY, Wayland
// WAYLAND_DISPLAY, and without a choice Qt takes whichever is set.
bool displayIsNamed();

// While it lives, a fatal error from Qt (its platform cannot start: the display named cannot be
// reached) prints the no-display line and ends the process with its status; Qt's warnings about
// its platform are left out, so that the line is the only one.
class NoDisplayExit {
public:
    NoDisplayExit();
    ~NoDisplayExit();
    NoDisplayExit(const NoDisplayExit&) = delete;
    NoDisplayExit& operator=(const NoDisplayExit&) = delete;
};

} // namespace tilebeat
