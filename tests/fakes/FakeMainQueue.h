#pragma once

#include "platform/core/MainQueue.h"

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace tilebeat {

// Keeps queued tasks until the test runs them. Tasks may be queued from any thread; the thread that
// calls runAll stands for the main thread. A delayed task waits for the test to let the time pass.
struct FakeMainQueue final : MainQueue {
    void async(std::function<void()> task) override
    {
        std::lock_guard guard(lock);
        tasks.push_back(std::move(task));
    }
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        std::lock_guard guard(lock);
        delayed.push_back({ delay, std::move(task) });
    }

    // Queues the delayed tasks, as if their time had come, and runs everything.
    void runAllAfterTheirDelays()
    {
        {
            std::lock_guard guard(lock);
            for (auto& [delay, task] : delayed)
                tasks.push_back(std::move(task));
            delayed.clear();
        }
        runAll();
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
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
};

} // namespace tilebeat
