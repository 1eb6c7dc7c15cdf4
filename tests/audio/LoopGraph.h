#pragma once

#include "platform/audio/engine/GraphEngine.h"

#include <filesystem>
#include <memory>

namespace tilebeat {

struct LoopNodes {
    std::shared_ptr<PlayerNode> player;
    std::shared_ptr<TimePitchNode> timePitch;
    std::shared_ptr<MixerNode> mixer;
};

// Plays one loop through a time-pitch node into a mixer, the engine's output: starts the engine and
// prepares the loop. Throws when the loop cannot be read or the engine cannot start.
LoopNodes startOneLoop(GraphEngine&, const std::filesystem::path& loop);

} // namespace tilebeat
