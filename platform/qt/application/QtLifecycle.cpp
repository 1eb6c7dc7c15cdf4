/*
 * Derives the application's state from Qt's activation signal and from the show, hide and minimise
 * events of top-level windows, and passes the changes on to the delegate. The event filter sits on
 * the whole application but acts only on windows, and only after followWindows. Background is
 * entered and left in windowsChanged alone.
 */
#include "platform/qt/application/QtLifecycle.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tilebeat {

QtLifecycle::QtLifecycle(QApplication& application, ApplicationDelegate& delegate)
    : m_delegate(delegate)
{
    application.installEventFilter(this);
    connect(
        &application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Activation must not end the background state itself: windowsChanged would then no
            // longer find it and would not report the return to the foreground.
            if (m_state != ApplicationState::Background)
                m_state = foregroundState();
            if (state == Qt::ApplicationActive)
                m_delegate.applicationDidBecomeActive();
        });
    connect(&application, &QCoreApplication::aboutToQuit, this,
        [this] { m_delegate.applicationWillTerminate(); });
}

void QtLifecycle::followWindows()
{
    m_followingWindows = true;
    windowsChanged();
}

bool QtLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    auto type = event->type();
    bool windowEvent = type == QEvent::Show || type == QEvent::Hide || type == QEvent::WindowStateChange;
    // The widget check comes before the cast because an application-wide filter also sees objects
    // that are not widgets.
    if (m_followingWindows && windowEvent && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow())
        windowsChanged();
    return QObject::eventFilter(watched, event);
}

void QtLifecycle::windowsChanged()
{
    bool anyWindowSeen = false;
    for (auto* widget : QApplication::topLevelWidgets())
        anyWindowSeen = anyWindowSeen || (widget->isVisible() && !widget->isMinimized());

    bool inBackground = m_state == ApplicationState::Background;
    if (!anyWindowSeen && !inBackground) {
        m_state = ApplicationState::Background;
    } else if (anyWindowSeen && inBackground) {
        // The state changes first, so the delegate reads the new one during the call.
        m_state = foregroundState();
        m_delegate.applicationWillEnterForeground();
    }
}

ApplicationState QtLifecycle::foregroundState() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive ? ApplicationState::Active
                                                                        : ApplicationState::Inactive;
}

} // namespace tilebeat
