#pragma once

#include "platform/core/NotificationCenter.h"

#include <mutex>
#include <vector>

namespace tilebeat {

// The process's notification centre: a list of observers behind a lock. The lock is not held while a
// block runs, so a block may post or add observers itself.
class InProcessNotificationCenter final : public NotificationCenter {
public:
    void addObserverForName(std::string name, Block block) override;
    void postNotification(const Notification&) override;

private:
    struct Observer {
        std::string name;
        Block block;
    };

    std::mutex m_lock;
    std::vector<Observer> m_observers;
};

} // namespace tilebeat
