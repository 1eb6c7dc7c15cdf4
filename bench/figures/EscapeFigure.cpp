// From the Escape key to silence: the stop button's shortcut as a layout gives it, against a Qt button's
// own shortcut, which shows the button pressed for a moment before it clicks, in the same run on the
// same loop. Each key comes at another phase of the period.

#include "bench/Figures.h"
#include "bench/LoopBank.h"
#include "bench/Measure.h"
#include "bench/OffscreenApplication.h"
#include "bench/PacedRecorder.h"
#include "platform/qt/QtLayoutLoader.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace tilebeat {

namespace {

constexpr std::array<std::size_t, 2> periods { 256, 1024 };
constexpr int repetitions = 5;
constexpr std::size_t keysPerRepetition = 8;
// How long the loop sounds before the key, and how long the event loop then runs for the stop.
constexpr double heardSeconds = 0.1;
constexpr double stoppingSeconds = 0.25;
// The stop's fade: a stop is silent this many frames after the period that takes it begins.
constexpr double fadeFrames = 64;

enum class Shortcut {
    Layout,
    Button,
};

class StopScreen final : public ViewControllerBase {
public:
    explicit StopScreen(AudioViewModel& model)
    {
        addAction("stopButtonPressed:", [&model](View&) { model.stopAllLoops(); });
    }
};

// A window whose Escape stops every loop of `model`, through one kind of shortcut.
std::unique_ptr<QWidget> stopWindow(
    Shortcut shortcut, AudioViewModel& model, StopScreen& screen, const std::filesystem::path& layouts)
{
    auto window = std::make_unique<QWidget>();
    if (shortcut == Shortcut::Layout) {
        QtLayoutLoader(layouts).loadScreen("Stop", screen, window.get());
    } else {
        auto* button = new QPushButton("Stop", window.get());
        button->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(button, &QPushButton::clicked, [&model] { model.stopAllLoops(); });
    }
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        throw std::runtime_error("the window of the Escape figure does not become active");
    return window;
}

void runEventLoopUntil(double seconds)
{
    while (wallSeconds() < seconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// The worst time, in frames, from a key to the silence after it, over the keys of one recording.
double worstEscape(LoopBank& bank, QWidget& window, std::size_t periodFrames)
{
    auto period = static_cast<double>(periodFrames);
    PacedRecorder recorder(bank, periodFrames,
        static_cast<double>(keysPerRepetition) * (heardSeconds + stoppingSeconds + 0.05) + 1);
    std::vector<double> keyFrames;
    for (std::size_t key = 0; key < keysPerRepetition; ++key) {
        auto nextPeriod = std::floor(std::max(0.0, recorder.frameAt(wallSeconds())) / period) + 2;
        sleepUntil(recorder.timeOf(nextPeriod * period));
        bank.model().playLoop(0);
        auto phase = (static_cast<double>(key) + 0.5) / keysPerRepetition * period;
        sleepUntil(recorder.timeOf(nextPeriod * period + heardSeconds * PacedRecorder::sampleRate + phase));
        double pressed = wallSeconds();
        QTest::keyClick(&window, Qt::Key_Escape);
        keyFrames.push_back(recorder.frameAt(pressed));
        runEventLoopUntil(pressed + stoppingSeconds);
    }
    recorder.stop();

    double worst = 0;
    const auto& left = recorder.left();
    for (double keyFrame : keyFrames) {
        auto from = static_cast<std::size_t>(keyFrame);
        auto to = std::min(
            left.size(), from + static_cast<std::size_t>(stoppingSeconds * PacedRecorder::sampleRate));
        std::size_t silentFrom = from;
        for (auto frame = from; frame < to; ++frame) {
            if (left[frame] != 0)
                silentFrom = frame + 1;
        }
        worst = std::max(worst, static_cast<double>(silentFrom) - keyFrame);
    }
    return worst;
}

double medianWorstEscape(Shortcut shortcut, const Fixtures& fixtures, std::size_t periodFrames)
{
    LoopBank bank(fixtures.renderedLoopDirectory(), 1.0, StretchTiming::Ahead);
    StopScreen screen(bank.model());
    auto window = stopWindow(shortcut, bank.model(), screen, fixtures.scratch());
    std::vector<double> worst;
    for (int repetition = 0; repetition < repetitions; ++repetition)
        worst.push_back(worstEscape(bank, *window, periodFrames));
    return median(worst);
}

} // namespace

std::vector<Finding> measureEscape(const Fixtures& fixtures)
{
    OffscreenApplication application;
    std::ofstream(fixtures.scratch() / "Stop.ui") << R"(<ui version="4.0"><widget class="QWidget" name="stop">
        <widget class="QPushButton" name="stopButton">
         <property name="shortcut"><string>Esc</string></property>
         <property name="action" stdset="0"><string>stopButtonPressed:</string></property>
        </widget></widget></ui>)";

    std::vector<Finding> findings;
    for (auto periodFrames : periods) {
        auto period = static_cast<double>(periodFrames);
        double layout = medianWorstEscape(Shortcut::Layout, fixtures, periodFrames);
        double button = medianWorstEscape(Shortcut::Button, fixtures, periodFrames);
        // One event-loop turn, at most a millisecond on an idle machine.
        double budget = period + fadeFrames + PacedRecorder::sampleRate / 1000;
        findings.push_back({ "6 escape to silence",
            "period " + std::to_string(periodFrames) + ", median of " + std::to_string(repetitions)
                + " worst of " + std::to_string(keysPerRepetition) + " keys",
            { layout, "frames" }, "a button's own shortcut", Measurement { button, "frames" },
            layout / budget, "within a period, the fade and one event-loop turn", layout <= budget });
    }
    return findings;
}

} // namespace tilebeat
