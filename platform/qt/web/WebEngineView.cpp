#include "platform/qt/web/WebEngineView.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

namespace tilebeat {

WebEngineView::WebEngineView(QWidget* parent)
    : QtView(parent)
{
    connect(page(), &QWebEnginePage::loadingChanged, this,
        [this](const QWebEngineLoadingInfo& loading) { reportLoading(loading); });
}

void WebEngineView::enableUserInteraction()
{
    setEnabled(true);
}

void WebEngineView::loadRequest(const WebAddress& address)
{
    load(QUrl(QString::fromStdString(address.text()), QUrl::StrictMode));
}

void WebEngineView::showScrollBars()
{
    settings()->setAttribute(QWebEngineSettings::ShowScrollBars, true);
}

void WebEngineView::reportLoading(const QWebEngineLoadingInfo& loading)
{
    if (!m_delegate)
        return;
    switch (loading.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_delegate->webViewDidFinishNavigation(*this);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // A stopped load has ended too, and must be reported as such. Chromium commits its own error
        // page in place of a page that never arrived; a page that did arrive (an error status, a
        // body cut short) stays and is not an error page.
        if (loading.isErrorPage())
            m_delegate->webViewDidFailProvisionalNavigation(*this);
        else
            m_delegate->webViewDidFailNavigation(*this);
        return;
    }
}

} // namespace tilebeat
