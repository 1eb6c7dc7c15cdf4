#pragma once

#include "platform/MainQueue.h"

#include <vector>

namespace tilebeat {

// Keeps queued tasks until the test runs them.
struct FakeMainQueue final : MainQueue {
    void async(std::function<void()> task) override { tasks.push_back(std::move(task)); }

    // Runs what is queued, also what those tasks queue.
    void runAll()
    {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.erase(tasks.begin());
            task();
        }
    }

    std::vector<std::function<void()>> tasks;
};

} // namespace tilebeat
