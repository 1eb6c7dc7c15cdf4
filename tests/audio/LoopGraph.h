#pragma once

#include "platform/audio/engine/GraphEngine.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

namespace tilebeat {

class FilePlayer;

struct LoopNodes {
    std::shared_ptr<PlayerNode> player;
    std::shared_ptr<TimePitchNode> timePitch;
    std::shared_ptr<MixerNode> mixer;
};

// Plays one loop through a time-pitch node into a mixer, the engine's output: starts the engine and
// prepares the loop. Throws when the loop cannot be read or the engine cannot start.
LoopNodes startOneLoop(GraphEngine&, const std::filesystem::path& loop);

// Loops A (440 Hz) and B (1 kHz) of `frames` each, steady tones from their peaks written as float WAV
// files into `directory`, each `beats` long, through time-pitch nodes at `rate` into a mixer, the
// engine's output: starts the engine, prepares the loops, and away from 1.0x has their whole plays
// stretched at that rate at once. Throws as `startOneLoop` does.
std::vector<std::shared_ptr<FilePlayer>> startTwoTones(
    GraphEngine&, const std::filesystem::path& directory, std::size_t frames, double beats, double rate);

} // namespace tilebeat
