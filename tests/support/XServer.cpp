/*
 * Runs Xvfb for a test and acts on the windows shown there. The constructor learns the display
 * number through a file and keeps it; the other methods use it to reach the server, two by reading
 * the text that xwininfo prints and one by sending an Xlib message.
 */
#include "tests/support/XServer.h"

#include "tests/support/Eventually.h"
#include "tests/support/RunCommand.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace tilebeat {

XServer::XServer(const std::filesystem::path& logFile)
{
    // Xvfb writes the display number it took, then a new line, to the descriptor it is given.
    auto numberFile = logFile.string() + ".display";
    // Opened without O_CLOEXEC, because Xvfb is told the descriptor's number and must inherit it
    // open.
    int descriptor = ::open(numberFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0)
        throw std::runtime_error("cannot make " + numberFile);
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string> { "Xvfb", "-displayfd", std::to_string(descriptor), "-nolisten", "tcp" },
        logFile);
    ::close(descriptor);
    bool ready = eventually(
        [&] {
            std::ifstream file(numberFile);
            std::string number;
            // Reaching the end of the file means the new line is still missing, so the number
            // could be half written, such as "1" of "12". Try again then.
            if (!std::getline(file, number) || file.eof())
                return false;
            m_display = ":" + number;
            return true;
        },
        std::chrono::seconds(10));
    if (!ready)
        throw std::runtime_error("Xvfb did not start; see " + logFile.string());
}

std::optional<std::string> XServer::mainWindow() const
{
    std::optional<std::string> window;
    eventually(
        [&] {
            auto windows = runCommand("xwininfo -display " + m_display + " -root -children").output;
            // Matches an entry such as 0x200007 "Title": ("name" "Class"). A window without a
            // class is listed with empty parentheses, which fail at the last quote. The first
            // match is taken.
            std::smatch found;
            if (std::regex_search(windows, found, std::regex(R"re((0x[0-9a-f]+) "[^"]*": \(")re")))
                window = found[1];
            return window.has_value();
        },
        std::chrono::seconds(20));
    return window;
}

bool XServer::isViewable(const std::string& window) const
{
    return runCommand("xwininfo -display " + m_display + " -id " + window)
               .output.find("Map State: IsViewable")
        != std::string::npos;
}

void XServer::requestClose(const std::string& window) const
{
    Display* display = XOpenDisplay(m_display.c_str());
    if (!display)
        throw std::runtime_error("cannot reach the X server " + m_display);
    // Base 16 accepts the "0x" prefix that `mainWindow` returns.
    auto id = static_cast<Window>(std::stoul(window, nullptr, 16));
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window.
    XSendEvent(display, id, False, NoEventMask, &event);
    // Closing the connection sends what is pending.
    XCloseDisplay(display);
}

} // namespace tilebeat
