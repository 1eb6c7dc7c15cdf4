#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <semaphore>

namespace tilebeat {

class OutputEvents;

// Waits, on a thread of its own, for a lost output to come back: told of the loss, it asks
// `isReachable` every few tenths of a second until the output answers, and tells its events of the
// loss and of the return on the main queue.
// The question may wait inside a sound library for good (libjack does after some server deaths), so the
// thread is never waited for: it shares its state with the watcher and ends by itself.
class OutputWatcher {
public:
    explicit OutputWatcher(std::function<bool()> isReachable);
    ~OutputWatcher();
    OutputWatcher(const OutputWatcher&) = delete;
    OutputWatcher& operator=(const OutputWatcher&) = delete;

    // Main thread.
    void setEvents(OutputEvents*);
    // The output was back, yet could not be started again: it is watched for again, with no new loss told.
    void watchAgain();

    // Tells of the loss; does nothing while the output is lost already. Any thread, the audio thread
    // included: it neither locks nor allocates.
    void outputLost() noexcept;
    // The same, for a listener that may outlive the watcher: does nothing once the watcher is gone.
    std::function<void()> lossReporter() const;

private:
    struct State {
        std::function<bool()> isReachable;
        std::counting_semaphore<> wake { 0 };
        std::atomic<bool> gone = false;
        // Set from the loss until the return is told.
        std::atomic<bool> watching = false;
        std::atomic<bool> lossToTell = false;
        // Main thread only.
        OutputEvents* events = nullptr;

        void startWatching(bool tellLoss) noexcept;
    };
    static void watch(const std::shared_ptr<State>&);
    static void tell(const std::shared_ptr<State>&, void (OutputEvents::*event)());

    std::shared_ptr<State> m_state;
};

} // namespace tilebeat
