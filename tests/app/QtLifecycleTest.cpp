// The lifecycle events and the termination signals, from a real Qt application on the offscreen platform.

#include "platform/qt/application/QtLifecycle.h"

#include "platform/qt/application/TerminationSignals.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tilebeat;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Qt allows one application object per process, so all tests share this one, made by the first
// call.
QApplication& application()
{
    // QApplication keeps a reference to the count and uses the argument array for as long as it
    // lives, so these must be static too.
    static int argumentCount = 1;
    static char name[] = "tilebeat_shell_tests";
    static char* arguments[] = { name, nullptr };
    // Never destroyed: a QApplication that outlives main() crashes in Qt's own clean-up.
    static auto* instance = new QApplication(argumentCount, arguments);
    return *instance;
}

// Keeps the order of the calls as well as their number, so that a test can compare the whole
// sequence.
struct RecordingDelegate final : ApplicationDelegate {
    bool didFinishLaunchingWithOptions() override
    {
        events.push_back("launch");
        return true;
    }
    void applicationWillEnterForeground() override { events.push_back("foreground"); }
    void applicationDidBecomeActive() override { events.push_back("active"); }
    void applicationWillTerminate() override { events.push_back("terminate"); }

    std::vector<std::string> events;
};

class QtLifecycleTest : public testing::Test {
protected:
    // The window is shown before lifecycle follows any windows; each test that needs it calls
    // followWindows itself.
    QtLifecycleTest()
        : lifecycle(application(), delegate)
    {
        window.show();
        QApplication::processEvents();
    }

    // What the delegate was told besides becoming active, which the platform decides.
    std::vector<std::string> lifecycleEvents() const
    {
        std::vector<std::string> events;
        std::copy_if(delegate.events.begin(), delegate.events.end(), std::back_inserter(events),
            [](auto& event) { return event != "active"; });
        return events;
    }

    // Declared before lifecycle, which is built with it, and so destroyed after it.
    RecordingDelegate delegate;
    QtLifecycle lifecycle;
    QWidget window;
};

TEST_F(QtLifecycleTest, MinimisingEveryWindowIsTheBackgroundAndRestoringOneEntersTheForeground)
{
    lifecycle.followWindows();
    // The tests ask only for "not background", since the platform decides whether a shown window
    // is also active.
    EXPECT_NE(lifecycle.applicationState(), ApplicationState::Background);

    window.showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(lifecycle.applicationState(), ApplicationState::Background);
    // Entering the background changes the state but tells the delegate nothing.
    EXPECT_THAT(lifecycleEvents(), IsEmpty());

    window.showNormal();
    QApplication::processEvents();
    EXPECT_NE(lifecycle.applicationState(), ApplicationState::Background);
    EXPECT_THAT(lifecycleEvents(), ElementsAre("foreground"));

    // One window still seen keeps the application in the foreground.
    QWidget other;
    other.show();
    // The other window is already shown, so there is no moment without a visible one.
    window.hide();
    QApplication::processEvents();
    EXPECT_NE(lifecycle.applicationState(), ApplicationState::Background);
    other.hide();
    QApplication::processEvents();
    EXPECT_EQ(lifecycle.applicationState(), ApplicationState::Background);
    window.show();
    QApplication::processEvents();
    // The events add up over the test: one from restoring the window, one from showing it again
    // after both were hidden.
    EXPECT_THAT(lifecycleEvents(), ElementsAre("foreground", "foreground"));
}

// Without followWindows, hiding the only window does not count as the background, and showing it
// again brings no event.
TEST_F(QtLifecycleTest, WindowsDoNotCountBeforeTheMainWindowIsShown)
{
    window.hide();
    QApplication::processEvents();
    window.show();
    QApplication::processEvents();
    EXPECT_NE(lifecycle.applicationState(), ApplicationState::Background);
    EXPECT_THAT(lifecycleEvents(), IsEmpty());
}

TEST_F(QtLifecycleTest, QuittingTellsTerminationOnce)
{
    lifecycle.followWindows();
    // The timer fires once exec is running; a quit before that would not end the loop.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QApplication::exec();
    EXPECT_THAT(lifecycleEvents(), ElementsAre("terminate"));
}

TEST(TerminationSignals, EachSignalBecomesAQuitOnTheMainThread)
{
    // No fixture makes the application here, and the timer and event loop need it.
    application();
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP }) {
        int quits = 0;
        // The handler has to quit, or exec would never return. Each round makes its own object, so
        // every signal is tried from a fresh start.
        TerminationSignals terminationSignals([&] {
            ++quits;
            QCoreApplication::quit();
        });
        // Raised from within the event loop, when the handler is surely in place; the signal's
        // default action would end the test program.
        QTimer::singleShot(0, [signalNumber] { raise(signalNumber); });
        QApplication::exec();
        EXPECT_EQ(quits, 1) << signalNumber;
    }
}

} // namespace
