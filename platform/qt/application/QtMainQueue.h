#pragma once

// The main queue on Qt: tasks are posted to the application's event loop, which runs on the main thread.

#include "platform/core/MainQueue.h"

namespace tilebeat {

class QtMainQueue final : public MainQueue {
public:
    // Needs the QApplication to exist.
    void async(std::function<void()> task) override;
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
};

} // namespace tilebeat
