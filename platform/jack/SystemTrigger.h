#pragma once

// A trigger of the inter-app audio service on JACK. It is fired by the JACK transport, through the
// controller it was added to, and by the desktop's media keys. Its state is kept so that those can
// show it: 1 playing, 0 stopped.

#include "platform/sound/InterAppAudio.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace tilebeat {

class SystemTrigger final : public Trigger {
public:
    SystemTrigger(SystemTriggerType, std::function<void()> action);

    SystemTriggerType type() const { return m_type; }
    // Runs the action on the calling thread.
    void fire();

    // Tells the state listeners on the calling thread, also when the state stays the same: a play of
    // another loop is news to them too.
    void setState(int state) override;
    int state() const { return m_state; }
    void addStateListener(std::function<void()>);

private:
    SystemTriggerType m_type;
    std::function<void()> m_action;
    std::atomic<int> m_state = 0;
    std::mutex m_listenersLock;
    std::vector<std::function<void()>> m_stateListeners;
};

} // namespace tilebeat
