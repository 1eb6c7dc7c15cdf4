#pragma once

// The one entry point of the shared module that holds Qt WebEngine. The main binary does not link
// Qt WebEngine: it loads the module when the first web view is wanted, so that launch never pays for
// Chromium.

class QWidget;

namespace tilebeat {
class WebView;
}

// Creates a web view that fills `container` (which must have no layout yet) and is owned by it.
extern "C" tilebeat::WebView* tilebeat_create_web_view(QWidget* container);

namespace tilebeat {

inline constexpr const char* createWebViewSymbol = "tilebeat_create_web_view";

} // namespace tilebeat
