#include "main/ViewController.h"
#include "platform/linux/TrackingUnavailable.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtMainWindow.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/web/LocalHttpServer.h"
#include "tests/web/ProcessMaps.h"
#include "web/WebViewSegue.h"

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

constexpr int loadTimeoutMilliseconds = 20000;

// The whole road to the information page: the real main screen and navigation controller on the
// offscreen platform, the real web view, and a page served on 127.0.0.1. The loop engine underneath
// is a fake: no sound is needed here.
class InformationPageTest : public testing::Test {
protected:
    InformationPageTest()
    {
        MainQueue::install(&queue);
        TrackingAuthorization::install(&tracking);
        platform.bundle.setLoopFiles({ "s0.mp3", "s1.mp3" });
        server.servePage("/", 200, "<html><body>The maker</body></html>");
    }
    ~InformationPageTest() override
    {
        window.reset();
        TrackingAuthorization::install(nullptr);
        MainQueue::install(nullptr);
        unsetenv("TILEBEAT_INFO_URL");
    }

    void launch()
    {
        testing::internal::CaptureStdout();
        window = std::make_unique<QtMainWindow>(TILEBEAT_SOURCE_RESOURCES);
        registerWebViewSegue(window->navigationController());
        window->showRootScreen("Main", std::make_unique<ViewController>());
        QTest::qWait(100);
        testing::internal::GetCapturedStdout();
    }
    // Opens the page at `address`, which the environment makes the information page's address.
    void openPage(const std::string& address)
    {
        setenv("TILEBEAT_INFO_URL", address.c_str(), 1);
        auto* webButton = window->findChild<QPushButton*>("webBtn");
        ASSERT_NE(webButton, nullptr);
        QTest::mouseClick(webButton, Qt::LeftButton);
    }
    void goBack() { QTest::mouseClick(&bar().backButton(), Qt::LeftButton); }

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

    FakePlatform platform;
    QtMainQueue queue;
    TrackingUnavailable tracking;
    LocalHttpServer server;
    std::unique_ptr<QtMainWindow> window;
};

TEST_F(InformationPageTest, LaunchLeavesWebEngineAloneAndTheWebButtonOpensThePage)
{
    launch();
    EXPECT_TRUE(bar().isHidden());
    EXPECT_FALSE(processHasWebEngineMapped());

    openPage(server.address("/"));
    EXPECT_FALSE(bar().isHidden());
    EXPECT_TRUE(indicatorIsOn());
    EXPECT_TRUE(processHasWebEngineMapped());
    EXPECT_TRUE(waitForIndicatorOff());
    EXPECT_EQ(server.requestedPaths().front(), "/");

    EXPECT_FALSE(mainScreenIsOnTop());

    goBack();
    EXPECT_TRUE(mainScreenIsOnTop());
    EXPECT_TRUE(bar().isHidden());
}

TEST_F(InformationPageTest, GoingBackBeforeThePageLoadsHidesTheBarAndLeavesTheIndicatorOn)
{
    server.holdPage("/slow", "<html><body>Late</body></html>");
    launch();
    openPage(server.address("/slow"));
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !server.requestedPaths().empty(); }, loadTimeoutMilliseconds));

    goBack();
    EXPECT_TRUE(mainScreenIsOnTop());
    EXPECT_TRUE(bar().isHidden());
    server.releaseHeldRequests();
    QTest::qWait(500);
    EXPECT_TRUE(indicatorIsOn());
}

TEST_F(InformationPageTest, APageThatCannotBeReachedTurnsTheIndicatorOff)
{
    launch();
    openPage(LocalHttpServer::refusedAddress());
    EXPECT_TRUE(indicatorIsOn());
    EXPECT_TRUE(waitForIndicatorOff());
    EXPECT_FALSE(bar().isHidden());
}

TEST_F(InformationPageTest, AnInvalidAddressStopsTheProgramWhenThePageOpens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    launch();
    EXPECT_DEATH(openPage("not an address"), "Fatal error: .*\"not an address\" is not a valid address");
}

} // namespace
