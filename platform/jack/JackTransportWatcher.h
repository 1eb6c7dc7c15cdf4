#pragma once

// Follows the JACK transport of the process's client: each time it changes between stopped and
// rolling, `onChange` runs once, on the watcher's own thread. tilebeat never moves the transport, so
// every change comes from another client (a DAW's play and stop buttons, `jack_transport`).
// The process callback counts the changes; this thread looks at the count every few milliseconds, so
// a change is told within that time and none is lost.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tilebeat {

class JackTransportWatcher {
public:
    explicit JackTransportWatcher(std::function<void()> onChange);
    // Returns once `onChange` is no longer called.
    ~JackTransportWatcher();

    JackTransportWatcher(const JackTransportWatcher&) = delete;
    JackTransportWatcher& operator=(const JackTransportWatcher&) = delete;

private:
    void watch(std::stop_token);

    std::function<void()> m_onChange;
    std::mutex m_lock;
    std::condition_variable_any m_wakeUp;
    std::jthread m_thread;
};

} // namespace tilebeat
