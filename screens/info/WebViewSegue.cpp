/*
 * Ties the segue's name to a layout and a factory that builds a fresh controller whenever it is
 * called.
 */
#include "screens/info/WebViewSegue.h"

#include "platform/ui/NavigationController.h"
#include "screens/info/WebViewController.h"

namespace tilebeat {

void registerWebViewSegue(NavigationController& navigation)
{
    navigation.registerSegue(
        "ViewController2WebView", "WebView", [] { return std::make_unique<WebViewController>(); });
}

} // namespace tilebeat
