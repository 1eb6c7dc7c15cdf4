#pragma once

#include "platform/sound/InterAppAudio.h"

#include <functional>
#include <vector>

namespace tilebeat {

// A trigger that records every state it is given, and that a test fires as the service would.
struct FakeTrigger final : Trigger {
    FakeTrigger() = default;
    explicit FakeTrigger(std::function<void()> triggerAction)
        : action(std::move(triggerAction))
    {
    }

    void setState(int state) override { states.push_back(state); }
    void fire() { action(); }

    std::function<void()> action;
    std::vector<int> states;
};

} // namespace tilebeat
