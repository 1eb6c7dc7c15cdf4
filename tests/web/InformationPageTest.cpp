#include "tests/qt/MainScreenFixture.h"
#include "tests/web/LocalHttpServer.h"
#include "tests/web/ProcessMaps.h"
#include "web/WebViewSegue.h"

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

    LocalHttpServer server;
};

TEST_F(InformationPageTest, LaunchLeavesWebEngineAloneAndTheWebButtonOpensThePage)
{
    launch();
    EXPECT_TRUE(bar().isHidden());
    EXPECT_FALSE(processHasWebEngineMapped());

    openPage(server.address("/"));
    EXPECT_FALSE(mainScreenIsOnTop());
    EXPECT_FALSE(bar().isHidden());
    EXPECT_TRUE(indicatorIsOn());
    EXPECT_TRUE(processHasWebEngineMapped());
    EXPECT_TRUE(waitForIndicatorOff());
    EXPECT_EQ(server.requestedPaths().front(), "/");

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
    launch();
    for (auto* address : { "not an address", "file:///etc/passwd" })
        EXPECT_DEATH(openPage(address),
            "Fatal error: .*\"" + std::string(address) + "\" is not a valid http or https address");
}

} // namespace
