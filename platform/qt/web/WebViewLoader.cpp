#include "platform/qt/web/WebViewLoader.h"

#include "platform/core/FatalError.h"
#include "platform/qt/web/WebEngineModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace tilebeat {

namespace {

// The module installed beside the binary, else the one built with it: a binary in the build tree
// has nothing installed beside it.
QString modulePath()
{
    QDir binaries(QCoreApplication::applicationDirPath());
    QString installed
        = QDir::cleanPath(binaries.filePath(QStringLiteral(TILEBEAT_INSTALLED_WEBENGINE_MODULE)));
    if (QFileInfo::exists(installed))
        return installed;
    return QStringLiteral(TILEBEAT_BUILT_WEBENGINE_MODULE);
}

// Chromium and Qt WebEngine report on their start and on every page (its JavaScript console among
// them): of use to whoever works on tilebeat, noise on a user's terminal. Unless TILEBEAT_DEBUG is set,
// Chromium logs only what ends it, and Qt's messages are dropped while WebEngine starts, and from then
// on those of WebEngine's own categories and of the page's console.
QtMessageHandler shownMessages = nullptr;
std::atomic<bool> webEngineStarting = false;

void dropWebEngineMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    std::string_view category = context.category ? context.category : "";
    if (webEngineStarting || category.starts_with("qt.webengine") || category == "js")
        return;
    shownMessages(type, context, message);
}

bool keepsWebEngineQuiet()
{
    const char* debug = std::getenv("TILEBEAT_DEBUG");
    return !debug || !*debug;
}

void quietenChromium()
{
    auto flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.isEmpty() ? "" : flags + " ") + "--log-level=3");
    shownMessages = qInstallMessageHandler(dropWebEngineMessages);
}

void turnOffSandboxWhenRoot()
{
    if (geteuid() != 0)
        return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("tilebeat: running as root, so the web page runs without Chromium's sandbox\n", stderr);
}

decltype(&tilebeat_create_web_view) loadWebEngineModule()
{
    turnOffSandboxWhenRoot();
    if (keepsWebEngineQuiet())
        quietenChromium();
    QLibrary module(modulePath());
    auto* create = reinterpret_cast<decltype(&tilebeat_create_web_view)>(module.resolve(createWebViewSymbol));
    if (!create)
        fatalError("cannot load the web view module: " + module.errorString().toStdString());
    return create;
}

} // namespace

void prepareForWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWidget* createWebView(QWidget* parent)
{
    // The module stays loaded for the rest of the process: QLibrary unloads only when asked to.
    static auto create = loadWebEngineModule();
    // WebEngine starts with the first web view.
    static bool started = false;
    if (started)
        return create(parent);
    started = true;
    webEngineStarting = true;
    auto* view = create(parent);
    webEngineStarting = false;
    return view;
}

} // namespace tilebeat
