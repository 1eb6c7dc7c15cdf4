#pragma once

// Makes web views for the screens of the Qt layer. Qt WebEngine is heavy (it starts Chromium), so it
// lives in a module of its own that is loaded when the first web view is made, never at launch.

class QWidget;

namespace tilebeat {

// Lets Qt WebEngine start later from its module: it shares OpenGL contexts with the widgets, which
// Qt can only arrange before the QApplication exists. Call it before creating the QApplication.
void prepareForWebEngine();

// Creates a web view, a child of `parent`: a widget that is also the platform's WebView. The first
// call loads the WebEngine module; a module that cannot be loaded is a fatal error. Chromium's sandbox
// stays on, except when the process runs as root, where Chromium refuses to start with it: then it is
// turned off, with one line on standard error saying so. Chromium's and WebEngine's diagnostics (its
// start, the page's console) stay off standard error unless the environment sets TILEBEAT_DEBUG.
QWidget* createWebView(QWidget* parent);

} // namespace tilebeat
