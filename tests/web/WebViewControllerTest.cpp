/*
 * Drives the controller by hand through the calls a screen gets: outlets connected, view loaded,
 * view about to appear, view about to disappear. The fakes record what the controller does to the
 * web view, the navigation bar and the network indicator. Reports of a load's end are made by
 * calling the delegate methods directly, so no page is loaded and no event loop runs. The death
 * tests cover set-ups that end the program.
 */
#include "screens/info/WebViewController.h"

#include "tests/fakes/FakeNetworkActivityIndicator.h"
#include "tests/fakes/FakeViews.h"
#include "tests/fakes/FakeWebView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

// The information page's controller with a fake web view, as the layout would connect it.
class WebViewControllerTest : public testing::Test {
protected:
    // The installed pointer is shared by the whole process. It is set once the members exist and
    // cleared before they are destroyed, so it does not outlive the indicator.
    WebViewControllerTest() { NetworkActivityIndicator::install(&indicator); }
    ~WebViewControllerTest() override { NetworkActivityIndicator::install(nullptr); }

    void connect(WebViewController& target, View* view)
    {
        target.connectOutlets([view](std::string_view name) { return name == "webView" ? view : nullptr; });
    }
    // Loads the screen and shows it on a navigation controller, as the segue does.
    void open()
    {
        // The link keeps its initial value here, which has to be a valid address, or viewDidLoad
        // would end the program.
        connect(controller, &webView);
        controller.setNavigationController(&navigation);
        controller.viewDidLoad();
        controller.viewWillAppear(true);
    }

    // Members are destroyed in reverse order, so the controller goes first, while the web view
    // whose delegate it clears still exists.
    FakeNetworkActivityIndicator indicator;
    FakeNavigationController navigation;
    FakeWebView webView;
    WebViewController controller;
};

TEST_F(WebViewControllerTest, LoadingSetsUpTheWebViewInOrderAndLoadsTheLink)
{
    controller.link = "https://www.example.org/mavri/";
    connect(controller, &webView);
    controller.viewDidLoad();
    // The match is exact and ordered. The delegate has to come before the load, so that no report
    // of that load can be missed.
    EXPECT_THAT(webView.calls,
        ElementsAre("scrolling", "horizontal indicator", "user interaction", "vertical indicator", "delegate",
            "load https://www.example.org/mavri/"));
    EXPECT_EQ(webView.delegate, &controller);
}

TEST_F(WebViewControllerTest, TheBarShowsWhileTheScreenDoesAndTheIndicatorIsOnUntilTheLoadEnds)
{
    // Starts from the opposite state, so that a visible bar afterwards is the controller's doing.
    navigation.bar.hidden = true;
    open();
    EXPECT_FALSE(navigation.bar.hidden);
    EXPECT_TRUE(indicator.shown);

    // Goes through the view's own delegate pointer, so this also relies on viewDidLoad having set
    // it.
    webView.delegate->webViewDidFinishNavigation(webView);
    EXPECT_FALSE(indicator.shown);

    controller.viewWillDisappear(true);
    EXPECT_TRUE(navigation.bar.hidden);
}

TEST_F(WebViewControllerTest, EveryWayALoadEndsTurnsTheIndicatorOff)
{
    using Report = void (WebNavigationDelegate::*)(WebView&);
    for (Report report : { &WebNavigationDelegate::webViewDidFinishNavigation,
             &WebNavigationDelegate::webViewDidFailNavigation,
             &WebNavigationDelegate::webViewDidFailProvisionalNavigation }) {
        // The previous round left the indicator off, so without this the later rounds would pass
        // even if their report did nothing.
        indicator.shown = true;
        (controller.*report)(webView);
        EXPECT_FALSE(indicator.shown);
    }
}

TEST_F(WebViewControllerTest, GoingBackBeforeTheLoadEndsLeavesTheIndicatorOn)
{
    open();
    controller.viewWillDisappear(true);
    EXPECT_TRUE(navigation.bar.hidden);
    EXPECT_TRUE(indicator.shown);
}

TEST_F(WebViewControllerTest, WithoutANavigationControllerOnlyTheIndicatorChanges)
{
    navigation.bar.hidden = true;
    controller.viewWillAppear(true);
    // viewDidLoad has not run in this test, so it is viewWillAppear that turns the indicator on.
    EXPECT_TRUE(indicator.shown);
    controller.viewWillDisappear(true);
    EXPECT_TRUE(navigation.bar.hidden);
}

TEST_F(WebViewControllerTest, AControllerThatGoesStopsTheReportsOfItsView)
{
    {
        // The inner scope destroys this controller while the web view lives on.
        WebViewController leaving;
        connect(leaving, &webView);
        leaving.viewDidLoad();
        ASSERT_EQ(webView.delegate, &leaving);
    }
    EXPECT_EQ(webView.delegate, nullptr);
}

TEST(WebViewControllerDeathTest, AnInvalidLinkOrAMissingWebViewStopsTheProgramWhenTheViewLoads)
{
    FakeWebView webView;
    for (auto* link : { "not an address", "file:///etc/passwd", "javascript:alert.1" }) {
        WebViewController invalid;
        invalid.link = link;
        invalid.connectOutlets([&webView](std::string_view) { return &webView; });
        // The statement runs in a child process, so the end of the program does not stop the test.
        // The expected text is a regular expression, which is why the links contain no brackets.
        EXPECT_DEATH(invalid.viewDidLoad(),
            "Fatal error: .*\"" + std::string(link) + "\" is not a valid http or https address");
    }

    WebViewController unconnected;
    EXPECT_DEATH(unconnected.viewDidLoad(), "Fatal error: outlet 'webView' is not connected");
}

} // namespace
