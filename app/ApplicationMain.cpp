#include "app/ApplicationMain.h"

#include "controls/ControlSurfaces.h"
#include "platform/dbus/SleepInterruptions.h"
#include "platform/midi/MidiPorts.h"
#include "platform/qt/QtFolderWatcher.h"
#include "platform/qt/QtFrameClock.h"
#include "platform/qt/application/NoDisplay.h"
#include "platform/qt/application/QtLifecycle.h"
#include "platform/qt/application/QtMainQueue.h"
#include "platform/qt/application/QtMainWindow.h"
#include "platform/qt/application/TerminationSignals.h"
#include "platform/qt/tiles/QtLoopTempi.h"
#include "platform/qt/tiles/QtLoopTiles.h"
#include "platform/qt/web/WebViewLoader.h"
#include "screens/info/WebViewSegue.h"
#include "screens/main/ViewController.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QTimer>
#include <cstdlib>
#include <memory>

namespace tilebeat {

namespace {

// The launcher's icon at every size built in, so that a window manager or dock without the icon
// theme still shows it.
QIcon bundledIcon()
{
    QIcon icon;
    QDirIterator images(":/window-icon", { "*.png" }, QDir::Files, QDirIterator::Subdirectories);
    while (images.hasNext())
        icon.addFile(images.next());
    return icon;
}

} // namespace

void applicationMain(const char* programName, ApplicationDelegate& delegate,
    const std::filesystem::path& resourcesDirectory, SessionManagerClient* session, UserDefaults& midiMap)
{
    prepareForWebEngine();
    // Qt's own options are not taken: the command line has been read already.
    int argumentCount = 1;
    char* arguments[] = { const_cast<char*>(programName), nullptr };
    auto noDisplayExit = std::make_unique<NoDisplayExit>();
    QApplication application(argumentCount, arguments);
    noDisplayExit.reset();
    // Also the window's class on X11 (WM_CLASS), which the desktop entry's StartupWMClass names.
    QApplication::setApplicationName("tilebeat");
    QApplication::setDesktopFileName("org.tilebeat.Tilebeat");
    QApplication::setWindowIcon(bundledIcon());

    QtMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    QtLifecycle lifecycle(application, delegate);
    Application::install(&lifecycle);
    TerminationSignals terminationSignals([] { QCoreApplication::quit(); });
    SleepInterruptions sleepInterruptions;
    QtFolderWatcher folderWatcher;
    FolderWatcher::install(&folderWatcher);
    QtFrameClock frameClock;
    FrameClock::install(&frameClock);
    auto loopTiles = std::make_unique<QtLoopTiles>(QtLoopTiles::standardCacheDirectory());
    LoopTiles::install(loopTiles.get());
    auto loopTempi = std::make_unique<QtLoopTempi>(QtLoopTiles::standardCacheDirectory());
    LoopTempi::install(loopTempi.get());

    std::unique_ptr<QtMainWindow> window;
    std::unique_ptr<ControlSurfaces> controlSurfaces;
    // Launch runs inside the loop, as every later event does, and the main screen loads only after it.
    QTimer::singleShot(0, [&] {
        delegate.didFinishLaunchingWithOptions();
        window = std::make_unique<QtMainWindow>(resourcesDirectory);
        registerWebViewSegue(window->navigationController());
        auto mainScreen = std::make_unique<ViewController>();
        auto& loadedMainScreen = *mainScreen;
        window->showRootScreen("Main", std::move(mainScreen));
        controlSurfaces = std::make_unique<ControlSurfaces>(*window, loadedMainScreen.loopControls(), session,
            MidiPorts::isInstalled() ? &MidiPorts::shared() : nullptr,
            &AudioEngine::shared().audioThreadStarts(), midiMap);
        lifecycle.followWindows();
    });
    QApplication::exec();
    if (controlSurfaces)
        controlSurfaces->turnPadsOff();
    // The painters' threads must not outlive what they use, which the process's end takes down.
    LoopTiles::install(nullptr);
    loopTiles.reset();
    LoopTempi::install(nullptr);
    loopTempi.reset();

    // Termination has been told. Nothing is torn down: the engine, the players and the screens end with
    // the process, as the audio thread may still be rendering them.
    std::exit(0);
}

} // namespace tilebeat
