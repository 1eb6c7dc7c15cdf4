#pragma once

// Runs a task when asked, at once unless it ran less than an interval ago: then once that interval is
// over, however often it was asked meanwhile. A burst of requests runs the task at most once an
// interval, and the burst's last request is served at most an interval late. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tilebeat {

class Throttle {
public:
    Throttle(std::chrono::milliseconds interval, std::function<void()> task);

    void request();

private:
    // Shared with the deferred run, which does nothing once the throttle is gone.
    struct State {
        std::chrono::milliseconds interval;
        std::function<void()> task;
        std::optional<std::chrono::steady_clock::time_point> lastRun;
        bool deferred = false;

        void run();
    };

    std::shared_ptr<State> m_state;
};

} // namespace tilebeat
