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
    // Runs the tasks queued so far, in order; returns how many ran.
    std::size_t runPendingTasks();

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace tilebeat
