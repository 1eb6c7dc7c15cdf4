/*
 * Runs the action when fired, and stores each state before telling its listeners.
 */
#include "platform/jack/SystemTrigger.h"

namespace tilebeat {

SystemTrigger::SystemTrigger(SystemTriggerType type, std::function<void()> action)
    : m_type(type)
    , m_action(std::move(action))
{
}

void SystemTrigger::fire()
{
    m_action();
}

void SystemTrigger::setState(int state)
{
    m_state = state;
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard guard(m_listenersLock);
        // The copy lets listeners run without the lock, so one may add another, which is told from
        // the next state on.
        listeners = m_stateListeners;
    }
    for (auto& listener : listeners)
        listener();
}

void SystemTrigger::addStateListener(std::function<void()> listener)
{
    std::lock_guard guard(m_listenersLock);
    m_stateListeners.push_back(std::move(listener));
}

} // namespace tilebeat
