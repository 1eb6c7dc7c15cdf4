#include "platform/audio/engine/OutputWatcher.h"

#include "platform/audio/engine/OutputEvents.h"
#include "platform/core/MainQueue.h"
#include "platform/core/ThreadName.h"

#include <chrono>
#include <thread>

namespace tilebeat {

namespace {

// Opening a probe client of PipeWire's JACK layer takes about 2 ms: asked this often, it keeps the
// process under half a percent of a core while the server is away.
constexpr auto probeInterval = std::chrono::milliseconds(400);

} // namespace

OutputWatcher::OutputWatcher(std::function<bool()> isReachable)
    : m_state(std::make_shared<State>())
{
    m_state->isReachable = std::move(isReachable);
    std::thread(watch, m_state).detach();
}

OutputWatcher::~OutputWatcher()
{
    m_state->events = nullptr;
    m_state->gone = true;
    m_state->wake.release();
}

void OutputWatcher::setEvents(OutputEvents* events)
{
    m_state->events = events;
}

void OutputWatcher::watchAgain()
{
    m_state->startWatching(false);
}

void OutputWatcher::outputLost() noexcept
{
    m_state->startWatching(true);
}

std::function<void()> OutputWatcher::lossReporter() const
{
    return [weakState = std::weak_ptr(m_state)] {
        if (auto state = weakState.lock(); state && !state->gone)
            state->startWatching(true);
    };
}

void OutputWatcher::State::startWatching(bool tellLoss) noexcept
{
    if (watching.exchange(true))
        return;
    lossToTell = tellLoss;
    wake.release();
}

void OutputWatcher::watch(const std::shared_ptr<State>& state)
{
    nameThisThread("tb-watch");
    while (true) {
        state->wake.acquire();
        if (state->gone)
            return;
        if (state->lossToTell.exchange(false))
            tell(state, &OutputEvents::outputLost);
        while (!state->isReachable()) {
            // Only the watcher's end wakes it while it watches.
            if (state->wake.try_acquire_for(probeInterval) || state->gone)
                return;
        }
        if (state->gone)
            return;
        state->watching = false;
        tell(state, &OutputEvents::outputReturned);
    }
}

void OutputWatcher::tell(const std::shared_ptr<State>& state, void (OutputEvents::*event)())
{
    if (!MainQueue::isInstalled())
        return;
    MainQueue::shared().async([state, event] {
        if (state->events)
            (state->events->*event)();
    });
}

} // namespace tilebeat
