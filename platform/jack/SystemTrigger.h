#pragma once

// A trigger of the inter-app audio service on JACK. It is fired by the JACK transport, through the
// controller it was added to, and by the desktop's media keys. Its state is kept so that those can
// show it: 1 playing, 0 stopped.
// The transport fires a play toggle only when it disagrees with what sounds: a start when nothing
// sounds, a stop when something does. What sounds is asked of the check the application gives; without
// one, the trigger's state stands for it. A start can also play a prepared player from the transport's
// first rolling frame, which the application names for each start; without one, the start fires the
// trigger once the transport rolls.

#include "platform/sound/AudioGraph.h"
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

    // Main thread.
    void setSoundingCheck(std::function<bool()> sounds) { m_sounds = std::move(sounds); }
    bool sounds() const { return m_sounds ? m_sounds() : m_state == 1; }
    // The player that a transport start would play now, or none (null).
    void setStartingPlayer(std::function<std::shared_ptr<PlayerNode>()> player)
    {
        m_startingPlayer = std::move(player);
    }
    std::shared_ptr<PlayerNode> startingPlayer() const
    {
        return m_startingPlayer ? m_startingPlayer() : nullptr;
    }

private:
    SystemTriggerType m_type;
    std::function<void()> m_action;
    std::function<bool()> m_sounds;
    std::function<std::shared_ptr<PlayerNode>()> m_startingPlayer;
    std::atomic<int> m_state = 0;
    std::mutex m_listenersLock;
    std::vector<std::function<void()>> m_stateListeners;
};

} // namespace tilebeat
