/*
 * Keeps observers in a list and runs the matching blocks from a copy of them.
 */
#include "platform/core/InProcessNotificationCenter.h"

namespace tilebeat {

void InProcessNotificationCenter::addObserverForName(std::string name, Block block)
{
    std::lock_guard guard(m_lock);
    m_observers.push_back({ std::move(name), std::move(block) });
}

void InProcessNotificationCenter::postNotification(const Notification& notification)
{
    // Copied in list order; an observer that a block adds meanwhile first hears the next
    // notification.
    std::vector<Block> blocks;
    {
        std::lock_guard guard(m_lock);
        for (auto& observer : m_observers) {
            if (observer.name == notification.name)
                blocks.push_back(observer.block);
        }
    }
    for (auto& block : blocks)
        block(notification);
}

} // namespace tilebeat
