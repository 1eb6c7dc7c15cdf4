#include "screens/info/WebViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/NetworkActivityIndicator.h"
#include "screens/info/InformationPageAddress.h"

namespace tilebeat {

WebViewController::WebViewController()
    : link(informationPageAddress())
{
}

WebViewController::~WebViewController()
{
    // The web view outlives its controller for a moment when the screen goes: it must not report
    // to a controller that is gone.
    if (webView.isConnected())
        webView->setNavigationDelegate(nullptr);
}

void WebViewController::viewDidLoad()
{
    ViewControllerBase::viewDidLoad();
    webView->scrollView().enableScrolling();
    webView->scrollView().showHorizontalScrollIndicator();
    webView->enableUserInteraction();
    webView->scrollView().showVerticalScrollIndicator();
    webView->setNavigationDelegate(this);
    auto address = WebAddress::fromString(link);
    if (!address)
        fatalError("the information page's address \"" + link + "\" is not a valid http or https address");
    webView->loadRequest(*address);
}

void WebViewController::viewWillAppear(bool animated)
{
    ViewControllerBase::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->navigationBar().setHidden(false);
    NetworkActivityIndicator::shared().setVisible(true);
}

void WebViewController::viewWillDisappear(bool animated)
{
    ViewControllerBase::viewWillDisappear(animated);
    if (auto* navigation = navigationController())
        navigation->navigationBar().setHidden(true);
}

void WebViewController::webViewDidFinishNavigation(WebView&)
{
    NetworkActivityIndicator::shared().setVisible(false);
}

void WebViewController::webViewDidFailNavigation(WebView&)
{
    NetworkActivityIndicator::shared().setVisible(false);
}

// A page that cannot be reached at all fails here; without this the indicator would stay on for ever.
void WebViewController::webViewDidFailProvisionalNavigation(WebView&)
{
    NetworkActivityIndicator::shared().setVisible(false);
}

} // namespace tilebeat
