/*
 * Builds the web view behind an exported, unmangled name that QLibrary can resolve.
 */
#include "platform/qt/web/WebEngineModule.h"

#include "platform/qt/web/WebEngineView.h"

extern "C" Q_DECL_EXPORT QWidget* tilebeat_create_web_view(QWidget* parent)
{
    return new tilebeat::WebEngineView(parent);
}
