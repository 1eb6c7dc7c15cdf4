#pragma once

#include "platform/core/WebAddress.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace tilebeat {

class WebView;

// Told how each navigation of a web view's main page ends; exactly one of the three is reported per
// navigation that is not replaced by another before it ends. Called on the main thread.
class WebNavigationDelegate {
public:
    virtual ~WebNavigationDelegate() = default;

    // The page has loaded.
    virtual void webViewDidFinishNavigation(WebView&) = 0;
    // The page was committed (the server answered) and then failed: an error status, or a connection
    // that broke while the page arrived.
    virtual void webViewDidFailNavigation(WebView&) = 0;
    // The navigation failed before any page was committed: no connection, an unknown host, a refused
    // or blocked port. The web view shows its own error page.
    virtual void webViewDidFailProvisionalNavigation(WebView&) = 0;
};

// A view that shows a web page and follows the links clicked in it in the same view. Main thread only.
class WebView : public View {
public:
    virtual ScrollView& scrollView() = 0;
    // Lets clicks, keys and wheel turns reach the page.
    virtual void enableUserInteraction() = 0;
    // The delegate is not owned: set none before it goes. None stops the reports.
    virtual void setNavigationDelegate(WebNavigationDelegate*) = 0;
    // Starts loading the page at `address` in place of the current one and returns at once; how it
    // ends goes to the navigation delegate.
    virtual void loadRequest(const WebAddress& address) = 0;
};

} // namespace tilebeat
