/*
 * Reports the loss of an output and watches for its return on a detached thread. A loss sets a
 * flag that wakes the thread, which then probes until the output answers and clears the flag.
 * Events are sent with the lock held, so once the destructor has cleared the driver no event can
 * reach it; for the same reason a handler must not call back into outputLost.
 */
#include "platform/audio/OutputWatcher.h"

#include <chrono>
#include <thread>

namespace tilebeat {

namespace {

constexpr auto probeInterval = std::chrono::milliseconds(200);

} // namespace

OutputWatcher::OutputWatcher(OutputDriver& driver, std::function<bool()> isReachable)
    : m_state(std::make_shared<State>())
{
    m_state->driver = &driver;
    // `isReachable` can still be running after the watcher is gone, so it must own whatever it
    // uses.
    std::thread(watch, m_state, std::move(isReachable)).detach();
}

OutputWatcher::~OutputWatcher()
{
    {
        std::lock_guard guard(m_state->lock);
        m_state->driver = nullptr;
    }
    m_state->changed.notify_all();
}

void OutputWatcher::outputLost()
{
    {
        std::lock_guard guard(m_state->lock);
        // Further reports of the same loss are dropped until the return has been reported.
        if (m_state->lost || !m_state->driver)
            return;
        m_state->lost = true;
        if (auto* events = m_state->driver->events())
            events->outputLost();
    }
    m_state->changed.notify_all();
}

void OutputWatcher::watch(std::shared_ptr<State> state, std::function<bool()> isReachable)
{
    std::unique_lock guard(state->lock);
    while (true) {
        state->changed.wait(guard, [&] { return !state->driver || state->lost; });
        if (!state->driver)
            return;
        // The question may block for good; with the lock held it would block outputLost and the
        // destructor too.
        guard.unlock();
        bool reachable = isReachable();
        guard.lock();
        if (!state->driver)
            return;
        if (reachable) {
            state->lost = false;
            if (auto* events = state->driver->events())
                events->outputReturned();
            continue;
        }
        state->changed.wait_for(guard, probeInterval, [&] { return !state->driver; });
    }
}

} // namespace tilebeat
