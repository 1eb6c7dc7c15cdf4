#pragma once

#include "platform/audio/OutputDriver.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tilebeat {

// The thread of a driver that waits for its output to come back once it is lost: told of the loss, it
// reports it, then asks `isReachable` every few tenths of a second and reports the return.
// The question may wait inside a sound library for good (libjack does after some server deaths), so the
// thread is never waited for: it shares its state with the watcher and ends by itself.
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
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        // Null once the watcher is gone.
        OutputDriver* driver = nullptr;
        bool lost = false;
    };
    static void watch(std::shared_ptr<State>, std::function<bool()> isReachable);

    std::shared_ptr<State> m_state;
};

} // namespace tilebeat
