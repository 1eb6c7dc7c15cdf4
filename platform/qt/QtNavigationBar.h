#pragma once

// The navigation bar on Qt: a back button, the top screen's title, and the application's busy
// indicator at the right end.

#include "platform/ui/NavigationController.h"
#include "platform/ui/NetworkActivityIndicator.h"

#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

namespace tilebeat {

// The busy indicator of the bar; it shows while the bar does.
class QtBusyIndicator final : public NetworkActivityIndicator {
public:
    explicit QtBusyIndicator(QProgressBar& bar)
        : m_bar(bar)
    {
    }

    void setVisible(bool visible) override { m_bar.setVisible(visible); }
    bool isVisible() const override { return !m_bar.isHidden(); }

private:
    QProgressBar& m_bar;
};

class QtNavigationBar final : public QWidget, public NavigationBar {
public:
    explicit QtNavigationBar(QWidget* parent);

    void setHidden(bool hidden) override { QWidget::setHidden(hidden); }
    bool isHidden() const override { return QWidget::isHidden(); }

    QToolButton& backButton() { return *m_backButton; }
    // Alt+Left, which goes back as the button does while the button shows.
    QShortcut& backShortcut() { return *m_backShortcut; }
    void setTitle(const QString& title) { m_title->setText(title); }
    QString title() const { return m_title->text(); }
    QtBusyIndicator& busyIndicator() { return m_busyIndicator; }

private:
    QToolButton* m_backButton;
    QShortcut* m_backShortcut;
    QLabel* m_title;
    QProgressBar* m_busyBar;
    QtBusyIndicator m_busyIndicator;
};

} // namespace tilebeat
