// A tap on a tile that waits for the beat grid's line, as the window takes it: with Quantize on and a
// loop playing, a click on another tile makes it wait, and a second click on it cancels the wait. Timed
// on the main thread from the press to the release handled and the repaint it asked for. The anchor is
// the same two clicks with Quantize off in the same window: the first starts the tile at once, the
// second starts it again.

#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/OffscreenApplication.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/TrackingUnavailable.h"
#include "platform/outputs/NullOutput.h"
#include "platform/qt/QtCollectionView.h"
#include "platform/qt/application/QtMainQueue.h"
#include "platform/qt/application/QtMainWindow.h"
#include "platform/qt/tiles/QtLoopTempi.h"
#include "platform/qt/tiles/QtLoopTiles.h"
#include "screens/main/ViewController.h"
#include "tests/support/LoopEngineServices.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tilebeat {

namespace {

constexpr int repetitions = 21;
// A bar of the bundled loops (4 beats at 120 BPM) is 2 s: both clicks come long before its line.
constexpr double settleSeconds = 0.05;

struct Taps {
    std::vector<double> first;
    std::vector<double> second;
};

void runEventLoopFor(double seconds)
{
    for (double until = wallSeconds() + seconds; wallSeconds() < until;)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void runEventLoopUntil(const std::function<bool()>& done)
{
    for (double deadline = wallSeconds() + 10; !done();) {
        if (wallSeconds() > deadline)
            throw std::runtime_error("the window of the waiting-tap figure does not get there");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

// The main thread's time for a click on `cell`: its press and release, and the repaint they ask for.
double clickSeconds(QWidget& cell)
{
    // What waited before is handled first, so that only the click's own work is timed.
    QCoreApplication::processEvents();
    double started = wallSeconds();
    QTest::mouseClick(&cell, Qt::LeftButton, {}, cell.rect().center());
    QCoreApplication::processEvents();
    return wallSeconds() - started;
}

// The main window on the bundled loops, over the real engine on an output that a thread pulls at a sound
// card's pace, with the tiles and the loops' tempi as the application finds them. The main queue is the
// caller's, installed before.
class TapWindow {
public:
    explicit TapWindow(const std::filesystem::path& cache)
        : m_engine(m_session, std::make_unique<NullOutput>())
        , m_services(TILEBEAT_SOURCE_RESOURCES)
        , m_tiles(cache)
        , m_tempi(cache)
    {
        AudioEngine::install(&m_engine);
        TrackingAuthorization::install(&m_tracking);
        LoopTiles::install(&m_tiles);
        LoopTempi::install(&m_tempi);
        m_window = std::make_unique<QtMainWindow>(TILEBEAT_SOURCE_RESOURCES);
        auto mainScreen = std::make_unique<ViewController>();
        auto& controller = *mainScreen;
        // The controls are made as the screen loads.
        m_window->showRootScreen("Main", std::move(mainScreen));
        m_controls = &controller.loopControls();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            throw std::runtime_error("the window of the waiting-tap figure does not become active");
        // The loops' beats give the grid the taps wait for.
        runEventLoopUntil([&] { return m_controls->tileTempo(0) && m_controls->tileTempo(1); });
    }
    ~TapWindow()
    {
        m_window.reset();
        LoopTempi::install(nullptr);
        LoopTiles::install(nullptr);
        TrackingAuthorization::install(nullptr);
        AudioEngine::install(nullptr);
    }
    TapWindow(const TapWindow&) = delete;
    TapWindow& operator=(const TapWindow&) = delete;

    // Two clicks on tile 1 while tile 0 plays, each round, with the grid's lines every `quantize`.
    Taps taps(Quantize quantize)
    {
        auto settings = m_controls->gridSettings();
        settings.quantize = quantize;
        m_controls->setGridSettings(settings);
        Taps taps;
        for (int repetition = 0; repetition < repetitions; ++repetition) {
            m_controls->pressTile(0);
            runEventLoopUntil([&] { return m_controls->isPlaying() && m_controls->litTile() == 0u; });
            runEventLoopFor(settleSeconds);
            taps.first.push_back(clickSeconds(cell(1)));
            if ((quantize != Quantize::Off) != (m_controls->waitingTile() == 1u))
                throw std::runtime_error("the first tap does not do what the figure times");
            runEventLoopFor(settleSeconds);
            taps.second.push_back(clickSeconds(cell(1)));
            if (m_controls->waitingTile() || m_controls->litTile() != (quantize == Quantize::Off ? 1u : 0u))
                throw std::runtime_error("the second tap does not do what the figure times");
            m_controls->stop();
            runEventLoopFor(settleSeconds);
        }
        return taps;
    }

private:
    // The grid's cells show other tiles as it lays them out again: the cell is found for each click.
    QWidget& cell(std::size_t index)
    {
        auto* grid = m_window->findChild<QtCollectionView*>("collectionView");
        if (!grid || grid->visibleCells().size() <= index)
            throw std::runtime_error(
                "the window of the waiting-tap figure has no tile " + std::to_string(index));
        return *grid->visibleCells()[index];
    }

    LinuxAudioSession m_session;
    GraphEngine m_engine;
    LoopEngineServices m_services;
    TrackingUnavailable m_tracking;
    QtLoopTiles m_tiles;
    QtLoopTempi m_tempi;
    std::unique_ptr<QtMainWindow> m_window;
    LoopControls* m_controls = nullptr;
};

} // namespace

std::vector<Finding> measureWaitingTap(const Fixtures& fixtures)
{
    OffscreenApplication application;
    QtMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    Taps waiting, atOnce;
    {
        TapWindow window(fixtures.scratch() / "waiting-tap-cache");
        waiting = window.taps(Quantize::Bar);
        atOnce = window.taps(Quantize::Off);
    }
    MainQueue::install(nullptr);
    auto rounds = std::to_string(repetitions) + " taps, median";
    double first = median(waiting.first);
    double second = median(waiting.second);
    return {
        { "30 waiting tap", "a tap that makes a tile wait for the bar line, " + rounds,
            { first * 1000, "ms" }, "the same tap with Quantize off (starts at once)",
            Measurement { median(atOnce.first) * 1000, "ms" }, first / 0.001, "under 1 ms", first < 0.001 },
        { "30 waiting tap", "a second tap that cancels the wait, " + rounds, { second * 1000, "ms" },
            "the same tap with Quantize off (starts again)",
            Measurement { median(atOnce.second) * 1000, "ms" }, second / 0.001, "under 1 ms",
            second < 0.001 },
    };
}

} // namespace tilebeat
