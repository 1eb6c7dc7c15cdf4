/*
 * Opens the information page from the main screen's button and checks the navigation bar, the busy
 * indicator, the window and standard error around the load. A test calls launch() first, then
 * openPage(), which puts the address into the environment before it clicks. WebEngine and the
 * environment belong to the whole process, so destructors unset the variables, and some results
 * depend on whether an earlier test has already loaded WebEngine.
 */
#include "screens/info/WebViewSegue.h"
#include "tests/qt/MainScreenFixture.h"
#include "tests/web/LocalHttpServer.h"
#include "tests/web/ProcessMaps.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

using namespace tilebeat;

namespace {

constexpr int loadTimeoutMilliseconds = 20000;

// The whole road to the information page: the real main screen and navigation controller, the real
// web view, and a page served on 127.0.0.1 whose address the environment makes the page's.
class InformationPageTest : public MainScreenFixture {
protected:
    InformationPageTest() { server.servePage("/", 200, "<html><body>The maker</body></html>"); }
    ~InformationPageTest() override { unsetenv("TILEBEAT_INFO_URL"); }

    void launch()
    {
        makeResources(2);
        QFile layout(TILEBEAT_SOURCE_RESOURCES "/WebView.ui");
        ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
        writeResource("WebView.ui", layout.readAll());
        open(2);
        registerWebViewSegue(window->navigationController());
    }
    void openPage(const std::string& address)
    {
        // Replaces an address set earlier, so one test can open several.
        setenv("TILEBEAT_INFO_URL", address.c_str(), 1);
        click(child<QPushButton>("webBtn"));
    }
    void goBack() { click(bar().backButton()); }

    QtNavigationBar& bar() { return window->navigationController().navigationBar(); }
    bool indicatorIsOn() { return bar().busyIndicator().isVisible(); }
    bool waitForIndicatorOff()
    {
        return QTest::qWaitFor([this] { return !indicatorIsOn(); }, loadTimeoutMilliseconds);
    }
    bool mainScreenIsOnTop()
    {
        return dynamic_cast<ViewController*>(window->navigationController().topViewController()) != nullptr;
    }

    // Lives in the test's own thread, so it answers only while events are processed, as they are
    // inside qWaitFor and qWait.
    LocalHttpServer server;
};

TEST_F(InformationPageTest, LaunchLeavesWebEngineAloneAndTheWebButtonOpensThePage)
{
    launch();
    EXPECT_TRUE(bar().isHidden());
    // Holds only while no earlier test in this process has opened the page, so this test has to
    // come first or run in a process of its own.
    EXPECT_FALSE(processHasWebEngineMapped());

    openPage(server.address("/"));
    EXPECT_FALSE(mainScreenIsOnTop());
    EXPECT_FALSE(bar().isHidden());
    EXPECT_TRUE(indicatorIsOn());
    EXPECT_TRUE(processHasWebEngineMapped());
    EXPECT_TRUE(waitForIndicatorOff());
    // Only the first request is compared, as a browser may ask for more, such as an icon.
    EXPECT_EQ(server.requestedPaths().front(), "/");

    goBack();
    EXPECT_TRUE(mainScreenIsOnTop());
    EXPECT_TRUE(bar().isHidden());
}

TEST_F(InformationPageTest, ThePageOpensInsideTheSameWindowAndBackGivesTheGridTheFocus)
{
    launch();
    window->move(120, 80);
    QCoreApplication::processEvents();
    // Adding a web view can make Qt create the native window anew, which would show as another id;
    // the geometry and the active state are compared for the same reason.
    auto nativeWindow = window->winId();
    auto geometry = window->geometry();
    click(cell(1));
    ASSERT_TRUE(platform.engine.player(1).playing);

    openPage(server.address("/"));
    ASSERT_TRUE(waitForIndicatorOff());
    QTest::qWait(200);
    EXPECT_EQ(window->winId(), nativeWindow);
    EXPECT_EQ(window->geometry(), geometry);
    EXPECT_TRUE(window->isActiveWindow());

    // Escape stops on this screen too; Alt+Left goes back at once.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(platform.engine.player(1).playing);
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(mainScreenIsOnTop());
    EXPECT_EQ(QApplication::focusWidget(), &grid());
}

TEST_F(InformationPageTest, GoingBackBeforeThePageLoadsHidesTheBarAndLeavesTheIndicatorOn)
{
    server.holdPage("/slow", "<html><body>Late</body></html>");
    launch();
    openPage(server.address("/slow"));
    // Once the request has arrived the load is under way and the server holds its answer, so going
    // back falls in the middle of the load.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !server.requestedPaths().empty(); }, loadTimeoutMilliseconds));

    goBack();
    EXPECT_TRUE(mainScreenIsOnTop());
    EXPECT_TRUE(bar().isHidden());
    server.releaseHeldRequests();
    // Time for the late answer to arrive, so that the check after it would notice if it turned the
    // indicator off.
    QTest::qWait(500);
    EXPECT_TRUE(indicatorIsOn());
}

TEST_F(InformationPageTest, APageThatCannotBeReachedTurnsTheIndicatorOff)
{
    launch();
    openPage(LocalHttpServer::refusedAddress());
    EXPECT_TRUE(indicatorIsOn());
    EXPECT_TRUE(waitForIndicatorOff());
    // A failed load does not go back by itself: the page's screen stays, with its bar.
    EXPECT_FALSE(bar().isHidden());
}

// What reaches standard error while the page opens and loads, but the line of a run as root. WebEngine
// starts once per process: the test is skipped when it has started already.
class WebEngineDiagnosticsTest : public InformationPageTest {
protected:
    ~WebEngineDiagnosticsTest() override { unsetenv("TILEBEAT_DEBUG"); }

    std::string diagnosticsOfTheFirstOpening()
    {
        server.servePage(
            "/console", 200, "<html><body><script>console.error('from the page')</script></body></html>");
        launch();
        // Handed back as text because GTEST_SKIP cannot be used in a function that returns a
        // value; the tests compare it and skip themselves. In one process, then, only the first of
        // these tests to open the page gets past this.
        if (processHasWebEngineMapped())
            return "started already";
        testing::internal::CaptureStderr();
        openPage(server.address("/console"));
        EXPECT_TRUE(waitForIndicatorOff());
        // Messages may still come after the indicator goes off, so the capture runs a little
        // longer.
        QTest::qWait(300);
        auto said = testing::internal::GetCapturedStderr();
        std::string rootLine = "tilebeat: running as root, so the web page runs without Chromium's sandbox\n";
        if (auto at = said.find(rootLine); at != std::string::npos)
            said.erase(at, rootLine.size());
        return said;
    }
};

TEST_F(WebEngineDiagnosticsTest, StayOffTheTerminal)
{
    auto said = diagnosticsOfTheFirstOpening();
    if (said == "started already")
        GTEST_SKIP();
    EXPECT_EQ(said, "");
}

TEST_F(WebEngineDiagnosticsTest, ShowWithTilebeatDebug)
{
    // Set before WebEngine starts with the first opening.
    setenv("TILEBEAT_DEBUG", "1", 1);
    auto said = diagnosticsOfTheFirstOpening();
    if (said == "started already")
        GTEST_SKIP();
    EXPECT_NE(said.find("qt.webenginecontext"), std::string::npos) << said;
    EXPECT_NE(said.find("from the page"), std::string::npos) << said;
}

TEST_F(InformationPageTest, AnInvalidAddressStopsTheProgramWhenThePageOpens)
{
    launch();
    // One address has no scheme and the other a scheme that is not http or https. EXPECT_DEATH
    // opens each in a child process, so the exit leaves this one running. The address enters the
    // pattern unescaped, so one with characters special to regular expressions would need
    // escaping.
    for (auto* address : { "not an address", "file:///etc/passwd" })
        EXPECT_DEATH(openPage(address),
            "Fatal error: .*\"" + std::string(address) + "\" is not a valid http or https address");
}

} // namespace
