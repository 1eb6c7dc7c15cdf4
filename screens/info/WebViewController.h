#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/ViewControllerBase.h"
#include "platform/ui/WebView.h"

#include <string>

namespace tilebeat {

// The screen of the maker's information page: a web view that loads `link` when the screen loads.
// The navigation bar shows while the screen does, and the busy indicator is on while the page loads.
class WebViewController final : public ViewControllerBase, public WebNavigationDelegate {
public:
    WebViewController();
    ~WebViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void webViewDidFinishNavigation(WebView&) override;
    void webViewDidFailNavigation(WebView&) override;
    void webViewDidFailProvisionalNavigation(WebView&) override;

    Outlet<WebView> webView { *this, "webView" };
    // The address loaded when the view loads; nothing changes it.
    std::string link;
};

} // namespace tilebeat
