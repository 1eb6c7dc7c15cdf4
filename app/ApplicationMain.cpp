#include "app/ApplicationMain.h"

#include "app/MediaKeys.h"
#include "app/NoDisplay.h"
#include "app/QtLifecycle.h"
#include "app/TerminationSignals.h"
#include "main/ViewController.h"
#include "platform/dbus/SleepInterruptions.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtMainWindow.h"
#include "platform/qt/web/WebViewLoader.h"
#include "web/WebViewSegue.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>

namespace tilebeat {

void applicationMain(
    const char* programName, ApplicationDelegate& delegate, const std::filesystem::path& resourcesDirectory)
{
    prepareForWebEngine();
    // Qt's own options are not taken: the command line has been read already.
    int argumentCount = 1;
    char* arguments[] = { const_cast<char*>(programName), nullptr };
    auto noDisplayExit = std::make_unique<NoDisplayExit>();
    QApplication application(argumentCount, arguments);
    noDisplayExit.reset();
    QApplication::setApplicationName("tilebeat");
    QApplication::setDesktopFileName("org.tilebeat.Tilebeat");

    QtMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    QtLifecycle lifecycle(application, delegate);
    Application::install(&lifecycle);
    TerminationSignals terminationSignals([] { QCoreApplication::quit(); });
    SleepInterruptions sleepInterruptions;

    std::unique_ptr<QtMainWindow> window;
    std::unique_ptr<MediaKeys> mediaKeys;
    // Launch runs inside the loop, as every later event does, and the main screen loads only after it.
    QTimer::singleShot(0, [&] {
        delegate.didFinishLaunchingWithOptions();
        window = std::make_unique<QtMainWindow>(resourcesDirectory);
        registerWebViewSegue(window->navigationController());
        auto mainScreen = std::make_unique<ViewController>();
        auto& loadedMainScreen = *mainScreen;
        window->showRootScreen("Main", std::move(mainScreen));
        mediaKeys = std::make_unique<MediaKeys>(loadedMainScreen);
        lifecycle.followWindows();
    });
    QApplication::exec();

    // Termination has been told. Nothing is torn down: the engine, the players and the screens end with
    // the process, as the audio thread may still be rendering them.
    std::exit(0);
}

} // namespace tilebeat
