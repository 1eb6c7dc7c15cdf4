/*
 * Keeps at most one deferred run waiting: a request runs the task, schedules it, or is dropped
 * because a run is already due.
 */
#include "platform/core/Throttle.h"

#include "platform/core/MainQueue.h"

namespace tilebeat {

Throttle::Throttle(std::chrono::milliseconds interval, std::function<void()> task)
    : m_state(std::make_shared<State>(State { interval, std::move(task), std::nullopt }))
{
}

void Throttle::request()
{
    auto& state = *m_state;
    if (state.deferred)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!state.lastRun || now - *state.lastRun >= state.interval) {
        state.run();
        return;
    }
    state.deferred = true;
    // Rounded up, as a shorter wait would run early: 30.2 ms left becomes 31.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*state.lastRun + state.interval - now);
    MainQueue::shared().asyncAfter(wait, [weakState = std::weak_ptr(m_state)] {
        if (auto deferredState = weakState.lock())
            deferredState->run();
    });
}

void Throttle::State::run()
{
    // Both are set before the task runs, so that a request made inside it is deferred, not run
    // recursively.
    deferred = false;
    lastRun = std::chrono::steady_clock::now();
    task();
}

} // namespace tilebeat
