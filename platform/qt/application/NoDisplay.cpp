/*
 * Judges from environment variables whether Qt has a display to start on, and for the lifetime of
 * a NoDisplayExit filters Qt's messages, passing those it does not handle to the handler installed
 * before.
 */
#include "platform/qt/application/NoDisplay.h"

#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace tilebeat {

namespace {

// A variable set to an empty string counts as not set.
bool isSet(const char* name)
{
    auto* value = std::getenv(name);
    return value && *value;
}

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::cerr << noDisplayMessage << std::endl;
        // Ends the process at once, without running static destructors or exit handlers.
        _exit(noDisplayStatus);
    }
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    previousHandler(type, context, message);
}

} // namespace

bool displayIsNamed()
{
    std::string_view platform = isSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    // Prefixes are compared, so that "wayland-egl" counts as Wayland too.
    if (platform.starts_with("xcb"))
        return isSet("DISPLAY");
    if (platform.starts_with("wayland"))
        return isSet("WAYLAND_DISPLAY");
    return !platform.empty() || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

NoDisplayExit::NoDisplayExit()
{
    previousHandler = qInstallMessageHandler(handleMessage);
}

NoDisplayExit::~NoDisplayExit()
{
    qInstallMessageHandler(previousHandler);
}

} // namespace tilebeat
