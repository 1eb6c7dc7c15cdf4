#pragma once

// Turns SIGINT, SIGTERM and SIGHUP into a normal quit on the main thread. A signal handler may do
// almost nothing safely, so it only writes a byte to a pipe; the event loop watches the other end.
// One instance per process.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tilebeat {

class TerminationSignals final : public QObject {
public:
    // Called before the process starts any thread: until a TerminationSignals exists, the signals wait
    // (blocked) instead of ending the process, and the threads started meanwhile never take them.
    static void holdUntilHandled();

    // `onSignal` runs on the main thread, from the event loop, once for every signal received, also for a
    // signal that was held.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals() override;

private:
    static void handleSignal(int);

    static inline int s_writeEnd = -1;
    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_onSignal;
};

} // namespace tilebeat
