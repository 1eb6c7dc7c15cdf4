#pragma once

#include "platform/core/MainQueue.h"

#include <deque>
#include <mutex>

namespace tilebeat {

// Keeps queued tasks until the test runs them. Tasks may be queued from any thread; the thread that
// calls runAll stands for the main thread.
struct FakeMainQueue final : MainQueue {
    void async(std::function<void()> task) override
    {
        std::lock_guard guard(lock);
        tasks.push_back(std::move(task));
    }

    // Runs what is queued, also what those tasks queue.
    void runAll()
    {
        while (auto task = take())
            task();
    }

    std::function<void()> take()
    {
        std::lock_guard guard(lock);
        if (tasks.empty())
            return {};
        auto task = std::move(tasks.front());
        tasks.pop_front();
        return task;
    }
    std::size_t pending()
    {
        std::lock_guard guard(lock);
        return tasks.size();
    }

    std::mutex lock;
    std::deque<std::function<void()>> tasks;
};

} // namespace tilebeat
