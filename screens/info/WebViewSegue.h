#pragma once

namespace tilebeat {

class NavigationController;

// Makes the main screen's segue "ViewController2WebView" lead to the information page: a
// WebViewController with the layout "WebView".
void registerWebViewSegue(NavigationController&);

} // namespace tilebeat
