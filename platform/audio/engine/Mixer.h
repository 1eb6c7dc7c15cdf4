#pragma once

#include "platform/sound/AudioGraph.h"

#include <memory>
#include <vector>

namespace tilebeat {

class TimePitch;

// Sums its inputs at level 1.0, in the order they were connected.
class Mixer final : public MixerNode {
public:
    std::vector<std::shared_ptr<TimePitch>> inputs;
};

} // namespace tilebeat
