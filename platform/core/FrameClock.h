#pragma once

#include "platform/core/ProcessWide.h"

#include <functional>

namespace tilebeat {

// Calls back on the main thread about once a display frame while it runs, and never while it does
// not, so that an idle application is not woken. Main thread only.
class FrameClock : public ProcessWide<FrameClock> {
public:
    virtual ~FrameClock() = default;

    // `tick` runs at every frame from the next one on, in place of any earlier tick.
    virtual void start(std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

} // namespace tilebeat
