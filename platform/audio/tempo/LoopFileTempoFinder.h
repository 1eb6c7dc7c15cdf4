#pragma once

#include "platform/sound/LoopTempo.h"

namespace tilebeat {

// Finds a loop's tempo in the order of trust: its file's tags, its file's name, then its onsets, or its
// length alone.
class LoopFileTempoFinder final : public LoopTempoFinder {
public:
    LoopTempo tempoOf(const std::string& path, std::span<const float> left, std::span<const float> right,
        unsigned sampleRate) const override;
};

} // namespace tilebeat
