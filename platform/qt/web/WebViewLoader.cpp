#include "platform/qt/web/WebViewLoader.h"

#include "platform/core/FatalError.h"
#include "platform/qt/web/WebEngineModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>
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
    return create(parent);
}

} // namespace tilebeat
