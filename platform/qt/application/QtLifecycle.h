#pragma once

// The application's lifecycle on Qt, told to its delegate on the main thread:
// - will enter the foreground: a window can be seen again after every window was minimised or hidden;
// - became active: Qt reports the application active;
// - will terminate: the application is about to quit, whatever asked it to (the last window closed,
//   a quit, a termination signal).
// The application is in the background while no window can be seen. Launch is not told here: the
// shell tells it itself, before the main screen exists.

#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

#include <QObject>
#include <atomic>

class QApplication;

namespace tilebeat {

class QtLifecycle final : public QObject, public Application {
public:
    QtLifecycle(QApplication&, ApplicationDelegate&);

    ApplicationState applicationState() const override { return m_state; }
    // Starts following the windows; called once the main window is shown, so that the time before it
    // does not count as background.
    void followWindows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowsChanged();
    ApplicationState foregroundState() const;

    ApplicationDelegate& m_delegate;
    std::atomic<ApplicationState> m_state = ApplicationState::Inactive;
    bool m_followingWindows = false;
};

} // namespace tilebeat
