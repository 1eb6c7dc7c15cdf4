#pragma once

#include "platform/core/ProcessWide.h"

#include <chrono>
#include <functional>

namespace tilebeat {

// The main thread's queue of deferred work. `async` may be called from any thread; the task runs
// later on the main thread, in the order queued.
class MainQueue : public ProcessWide<MainQueue> {
public:
    virtual ~MainQueue() = default;

    virtual void async(std::function<void()> task) = 0;
    // As `async`, no sooner than `delay` from now.
    virtual void asyncAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

} // namespace tilebeat
