#pragma once

#include "platform/InterAppAudio.h"

#include <vector>

namespace tilebeat {

struct FakeTrigger final : Trigger {
    void setState(int state) override { states.push_back(state); }

    std::vector<int> states;
};

} // namespace tilebeat
