#include "platform/qt/web/WebViewLoader.h"
#include "platform/ui/WebView.h"
#include "tests/web/LocalHttpServer.h"
#include "tests/web/ProcessMaps.h"

#include <QTest>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tilebeat;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr int loadTimeoutMilliseconds = 20000;

struct RecordingDelegate final : WebNavigationDelegate {
    void webViewDidFinishNavigation(WebView&) override { ends.push_back("finished"); }
    void webViewDidFailNavigation(WebView&) override { ends.push_back("failed"); }
    void webViewDidFailProvisionalNavigation(WebView&) override { ends.push_back("failed before commit"); }

    std::vector<std::string> ends;
};

class WebEngineViewTest : public testing::Test {
protected:
    WebView& makeView()
    {
        auto* widget = createWebView(&window);
        widget->resize(400, 300);
        window.resize(400, 300);
        window.show();
        auto* view = dynamic_cast<WebView*>(widget);
        if (!view)
            throw std::logic_error("the web view module made a widget that is no WebView");
        view->setNavigationDelegate(&delegate);
        return *view;
    }
    void load(WebView& view, const std::string& address)
    {
        view.loadRequest(*WebAddress::fromString(address));
    }
    bool waitForEnds(std::size_t count)
    {
        return QTest::qWaitFor([&] { return delegate.ends.size() >= count; }, loadTimeoutMilliseconds);
    }

    LocalHttpServer server;
    // Made before the window, so that it is still there while the window and its view go.
    RecordingDelegate delegate;
    QWidget window;
};

TEST_F(WebEngineViewTest, StartsWebEngineOnlyWhenTheFirstViewIsMadeAndKeepsTheSandboxUnlessRoot)
{
    EXPECT_FALSE(processHasWebEngineMapped());

    testing::internal::CaptureStderr();
    auto& view = makeView();
    auto errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(processHasWebEngineMapped());
    auto sandboxLine = "running as root, so the web page runs without Chromium's sandbox";
    if (geteuid() == 0)
        EXPECT_THAT(errors, HasSubstr(sandboxLine));
    else
        EXPECT_THAT(errors, Not(HasSubstr(sandboxLine)));

    // Chromium refuses to start as root with its sandbox on: a page that loads shows the rule held.
    server.servePage("/", 200, "<html><body>Hello</body></html>");
    load(view, server.address("/"));
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_THAT(delegate.ends, ElementsAre("finished"));
}

TEST_F(WebEngineViewTest, ReportsHowEachLoadEnds)
{
    struct Case {
        const char* name;
        std::string address;
        const char* end;
    };
    server.servePage("/page", 200, "<html><body>Page</body></html>");
    server.servePage("/missing", 404, "<html><body>Gone</body></html>");
    server.serveCutShortPage("/cut");
    const Case cases[] = {
        { "a page that loads", server.address("/page"), "finished" },
        { "an error status", server.address("/missing"), "failed" },
        { "a body cut short", server.address("/cut"), "failed" },
        { "a refused connection", LocalHttpServer::refusedAddress(), "failed before commit" },
    };

    auto& view = makeView();
    for (const auto& loadCase : cases) {
        SCOPED_TRACE(loadCase.name);
        delegate.ends.clear();
        load(view, loadCase.address);
        ASSERT_TRUE(waitForEnds(1));
        // Give a second report, if any, the time to arrive.
        QTest::qWait(200);
        EXPECT_THAT(delegate.ends, ElementsAre(loadCase.end));
    }
}

TEST_F(WebEngineViewTest, FollowsAClickedLinkInTheSameView)
{
    // The link covers the whole page, so a click anywhere follows it.
    server.servePage("/", 200,
        "<html><body style='margin:0'><a href='/next' style='display:block;width:100vw;height:100vh'>"
        "Next</a></body></html>");
    server.servePage("/next", 200, "<html><body>Next page</body></html>");
    auto& view = makeView();
    view.scrollView().enableScrolling();
    view.enableUserInteraction();
    load(view, server.address("/"));
    ASSERT_TRUE(waitForEnds(1));

    // The page may need a moment to be laid out after it has loaded, so click until the link is
    // followed; clicks in quick succession would count as one double click.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, window.rect().center());
            QTest::qWait(300);
            return delegate.ends.size() >= 2;
        },
        loadTimeoutMilliseconds));
    EXPECT_THAT(delegate.ends, ElementsAre("finished", "finished"));
    EXPECT_THAT(server.requestedPaths(), testing::Contains("/next"));
}

} // namespace
