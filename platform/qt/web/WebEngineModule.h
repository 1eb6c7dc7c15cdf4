#pragma once

// The one entry point of the shared module that holds Qt WebEngine. The main binary does not link
// Qt WebEngine: it loads the module when the first web view is wanted, so that launch never pays for
// Chromium.

class QWidget;

// Creates a web view, a child of `parent`: a widget that is also the platform's WebView.
extern "C" QWidget* tilebeat_create_web_view(QWidget* parent);

namespace tilebeat {

inline constexpr const char* createWebViewSymbol = "tilebeat_create_web_view";

} // namespace tilebeat
