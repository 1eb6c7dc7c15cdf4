#pragma once

#include "platform/linux/PolledMainQueue.h"
#include "platform/sound/AudioGraph.h"
#include "tests/support/Eventually.h"

#include <chrono>
#include <vector>

namespace tilebeat {

// The main queue of a test: the play events the engine reports, in the order they came.
class ReportedEvents {
public:
    ReportedEvents() { MainQueue::install(&m_queue); }
    ~ReportedEvents() { MainQueue::install(nullptr); }

    void follow(PlayerNode& player)
    {
        player.setPlayEventHandler([this](PlayEvent event) { m_events.push_back(event); });
    }
    // Runs what the engine queued until `count` events came, or `timeout` passed.
    const std::vector<PlayEvent>& waitFor(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        eventually(
            [&] {
                m_queue.runPendingTasks();
                return m_events.size() >= count;
            },
            timeout);
        return m_events;
    }

private:
    PolledMainQueue m_queue;
    std::vector<PlayEvent> m_events;
};

} // namespace tilebeat
