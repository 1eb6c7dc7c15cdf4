/*
 * Times how the main window opens on a folder of loops, in a child process with no visible
 * display. measureFolderWindow starts the child and reads nine numbers back; runFolderWindow sets
 * up the application, shows the main screen and lets two timers watch it from the event loop. One
 * timer measures how late frames come, the other polls until the tiles are drawn and the tempi
 * found, then ends the loop. The figures are written after that, and the process exits without
 * running destructors.
 */
#include "bench/FolderWindow.h"

#include "bench/Measure.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/TrackingUnavailable.h"
#include "platform/outputs/OfflineOutput.h"
#include "platform/qt/QtCollectionView.h"
#include "platform/qt/application/QtMainQueue.h"
#include "platform/qt/application/QtMainWindow.h"
#include "platform/qt/tiles/QtLoopTempi.h"
#include "platform/qt/tiles/QtLoopTiles.h"
#include "screens/main/ViewController.h"
#include "tests/support/LoopEngineServices.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tilebeat {

namespace {

// About one frame of a 60 Hz display.
constexpr int frameMilliseconds = 16;
// The tile and tempo times are noticed by polling, so they can be late by about this much.
constexpr int pollMilliseconds = 5;

// Looks at the visible cells alone. A tile counts as drawn once its image view, tag 1, holds an
// image other than the shared placeholder, which is told apart by address.
bool everyTileDrawn(QtMainWindow& window, const QtLoopTiles& tiles)
{
    // A folder without loops has no tile to wait for.
    auto* grid = window.findChild<QtCollectionView*>("collectionView");
    if (!grid)
        return false;
    return std::all_of(
        grid->visibleCells().begin(), grid->visibleCells().end(), [&](QtCollectionViewCell* cell) {
            auto* image = dynamic_cast<ImageView*>(cell->viewWithTag(1));
            return image && image->image() && image->image() != &tiles.placeholder();
        });
}

// One tile without a tempo is enough to keep the answer false; with no tiles it is true at once.
bool everyTempoFound(const LoopControls& controls)
{
    for (std::size_t tile = 0; tile < controls.tileCount(); ++tile) {
        if (!controls.tileTempo(tile))
            return false;
    }
    return true;
}

} // namespace

FolderWindow measureFolderWindow(const std::filesystem::path& folder, const std::filesystem::path& tileCache,
    const std::filesystem::path& tempoCache, const std::filesystem::path& log)
{
    auto result = tileCache.parent_path() / "folder-window.result";
    // Without this, a child that failed to write could leave an older result to be read.
    std::filesystem::remove(result);
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    auto run = runProgram({ self.string(), folderWindowCommand, folder.string(), tileCache.string(),
                              tempoCache.string(), result.string() },
        log);
    std::ifstream file(result);
    FolderWindow window;
    // Read in the order runFolderWindow writes them; a number that is missing or malformed fails
    // like a bad exit status.
    if (run.exitStatus != 0
        || !(file >> window.secondsToWindow >> window.secondsToEveryTile >> window.secondsToEveryTempo
            >> window.loadingSeconds >> window.worstFrameLateness >> window.decodedBytes
            >> window.residentGrowth >> window.tilesPainted >> window.tilesFromCache))
        throw std::runtime_error("the window on " + folder.string() + " did not open; see " + log.string());
    return window;
}

int runFolderWindow(const std::filesystem::path& folder, const std::filesystem::path& tileCache,
    const std::filesystem::path& tempoCache, const std::filesystem::path& result)
{
    // Taken before Qt and the engine are set up, so their start-up counts towards the time to the
    // window.
    double started = wallSeconds();
    double residentBefore = residentBytes();
    // Has to precede QApplication, which chooses its platform plugin when constructed. The last
    // argument replaces any value inherited from the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps referring to the count and the array, so both are locals that outlive it.
    int argumentCount = 1;
    char name[] = "tilebeat_bench";
    char* arguments[] = { name, nullptr };
    QApplication application(argumentCount, arguments);
    QtMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    LinuxAudioSession session;
    GraphEngine engine(session, std::make_unique<OfflineOutput>());
    AudioEngine::install(&engine);
    LoopEngineServices services(TILEBEAT_SOURCE_RESOURCES);
    // The folder reaches the screen through its stored setting, so it is set before the screen is
    // made.
    services.defaults.setObject(folder.string(), AudioViewModel::loopFolderKey);
    TrackingUnavailable tracking;
    TrackingAuthorization::install(&tracking);
    QtLoopTiles tiles(tileCache);
    LoopTiles::install(&tiles);
    QtLoopTempi tempi(tempoCache);
    LoopTempi::install(&tempi);

    FolderWindow measured;
    QtMainWindow window(TILEBEAT_SOURCE_RESOURCES);
    auto mainScreen = std::make_unique<ViewController>();
    // Taken before the pointer is moved into the window, as the polling and the final figures
    // still need the controller.
    auto& controller = *mainScreen;
    double loading = wallSeconds();
    window.showRootScreen("Main", std::move(mainScreen));
    // Covers showing the screen alone, unlike the next figure, which runs from the start of the
    // process's work.
    measured.loadingSeconds = wallSeconds() - loading;
    measured.secondsToWindow = wallSeconds() - started;

    double lastFrame = wallSeconds();
    QTimer frames;
    // Qt's default coarse timer may be 5% off, which would show up as lateness.
    frames.setTimerType(Qt::PreciseTimer);
    // The timer fires only when the main thread is back in the event loop, so a long gap shows
    // that it was busy: a gap of 40 ms counts as 24 ms late.
    QObject::connect(&frames, &QTimer::timeout, [&] {
        double now = wallSeconds();
        measured.worstFrameLateness
            = std::max(measured.worstFrameLateness, now - lastFrame - frameMilliseconds / 1000.0);
        lastFrame = now;
    });
    frames.start(frameMilliseconds);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Zero means not reached yet, so each time is recorded once, at the first poll that finds
        // its condition met.
        if (measured.secondsToEveryTile == 0 && everyTileDrawn(window, tiles)) {
            measured.secondsToEveryTile = wallSeconds() - started;
            measured.residentGrowth = residentBytes() - residentBefore;
            // Lateness is thus measured only up to the point where the tiles are drawn, even if
            // tempi are still being found.
            frames.stop();
        }
        if (measured.secondsToEveryTempo == 0 && everyTempoFound(controller.loopControls()))
            measured.secondsToEveryTempo = wallSeconds() - started;
        if (measured.secondsToEveryTile != 0 && measured.secondsToEveryTempo != 0)
            QApplication::quit();
    });
    poll.start(pollMilliseconds);
    QApplication::exec();

    // Two channels of 4-byte floats: a loop of 44100 frames adds 352800 bytes.
    for (auto& player : controller.loopControls().tilePlayers())
        measured.decodedBytes += static_cast<double>(
            static_cast<FilePlayer&>(*player).audio().frameCount() * 2 * sizeof(float));
    measured.tilesPainted = tiles.paintedCount();
    measured.tilesFromCache = tiles.cachedCount();

    std::ofstream file(result);
    file.precision(17);
    file << measured.secondsToWindow << ' ' << measured.secondsToEveryTile << ' '
         << measured.secondsToEveryTempo << ' ' << measured.loadingSeconds << ' '
         << measured.worstFrameLateness << ' ' << measured.decodedBytes << ' ' << measured.residentGrowth
         << ' ' << measured.tilesPainted << ' ' << measured.tilesFromCache << '\n';
    // Closed by hand because _Exit neither runs destructors nor flushes streams; a failed flush
    // then also shows in the exit status.
    file.close();
    // Taken out in the reverse of the order in which they were installed.
    LoopTempi::install(nullptr);
    LoopTiles::install(nullptr);
    TrackingAuthorization::install(nullptr);
    AudioEngine::install(nullptr);
    MainQueue::install(nullptr);
    // The window and the loop engine go with the process, as in the application.
    std::_Exit(file ? 0 : 1);
}

} // namespace tilebeat
