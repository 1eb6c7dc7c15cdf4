#pragma once

// The web view on Qt WebEngine (Chromium). Lives in the WebEngine module only.
// What it does not do: scroll bars are one switch for both directions in Chromium, and pages
// scroll by themselves, so the scroll settings only make sure that both are on.

#include "platform/qt/QtView.h"
#include "platform/ui/WebView.h"

#include <QWebEngineView>

class QWebEngineLoadingInfo;

namespace tilebeat {

class WebEngineView final : public QtView<QWebEngineView, WebView>, public ScrollView {
public:
    explicit WebEngineView(QWidget* parent);

    ScrollView& scrollView() override { return *this; }
    void enableUserInteraction() override;
    void setNavigationDelegate(WebNavigationDelegate* delegate) override { m_delegate = delegate; }
    void loadRequest(const WebAddress& address) override;

    void enableScrolling() override { }
    void showHorizontalScrollIndicator() override { showScrollBars(); }
    void showVerticalScrollIndicator() override { showScrollBars(); }

private:
    void showScrollBars();
    void reportLoading(const QWebEngineLoadingInfo&);

    WebNavigationDelegate* m_delegate { nullptr };
};

} // namespace tilebeat
