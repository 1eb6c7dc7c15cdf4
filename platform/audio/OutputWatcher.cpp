#include "platform/audio/OutputWatcher.h"

#include <chrono>

namespace tilebeat {

namespace {

constexpr auto probeInterval = std::chrono::milliseconds(200);

} // namespace

OutputWatcher::OutputWatcher(OutputDriver& driver, std::function<bool()> isReachable)
    : m_driver(driver)
    , m_isReachable(std::move(isReachable))
    , m_thread([this] { watch(); })
{
}

OutputWatcher::~OutputWatcher()
{
    {
        std::lock_guard guard(m_lock);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void OutputWatcher::outputLost()
{
    {
        std::lock_guard guard(m_lock);
        if (m_lost)
            return;
        m_lost = true;
        if (auto* events = m_driver.events())
            events->outputLost();
    }
    m_changed.notify_all();
}

void OutputWatcher::watch()
{
    std::unique_lock guard(m_lock);
    while (true) {
        m_changed.wait(guard, [this] { return m_ending || m_lost; });
        if (m_ending)
            return;
        guard.unlock();
        bool reachable = m_isReachable();
        guard.lock();
        if (reachable) {
            m_lost = false;
            if (auto* events = m_driver.events())
                events->outputReturned();
            continue;
        }
        m_changed.wait_for(guard, probeInterval, [this] { return m_ending; });
    }
}

} // namespace tilebeat
