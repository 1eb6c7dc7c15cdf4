#pragma once

#include "platform/audio/OutputDriver.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tilebeat {

// The thread of a driver that waits for its output to come back once it is lost: told of the loss, it
// reports it, then asks `isReachable` every few tenths of a second and reports the return.
class OutputWatcher {
public:
    // `driver`'s events are told; the driver owns the watcher.
    OutputWatcher(OutputDriver& driver, std::function<bool()> isReachable);
    ~OutputWatcher();
    OutputWatcher(const OutputWatcher&) = delete;
    OutputWatcher& operator=(const OutputWatcher&) = delete;

    // Any thread but the audio thread.
    void outputLost();

private:
    void watch();

    OutputDriver& m_driver;
    std::function<bool()> m_isReachable;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_lost = false;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace tilebeat
