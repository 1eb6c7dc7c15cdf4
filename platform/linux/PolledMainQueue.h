#pragma once

#include "platform/core/MainQueue.h"

#include <deque>
#include <mutex>

namespace tilebeat {

// A main queue for a program without an event loop (the command line, tests): the main thread runs
// what was queued whenever it calls `runPendingTasks`.
class PolledMainQueue final : public MainQueue {
public:
    void async(std::function<void()> task) override;
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
    // Runs the tasks queued so far whose time has come, in order; returns how many ran.
    std::size_t runPendingTasks();

private:
    struct Task {
        std::chrono::steady_clock::time_point due;
        std::function<void()> work;
    };

    std::mutex m_lock;
    std::deque<Task> m_tasks;
};

} // namespace tilebeat
