#include "platform/qt/web/WebEngineModule.h"

#include "platform/qt/web/WebEngineView.h"

#include <QVBoxLayout>

extern "C" Q_DECL_EXPORT tilebeat::WebView* tilebeat_create_web_view(QWidget* container)
{
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new tilebeat::WebEngineView(container);
    layout->addWidget(view);
    return view;
}
