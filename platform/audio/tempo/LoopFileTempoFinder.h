#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/sound/LoopTempo.h"

namespace tilebeat {

// Finds a loop's tempo in the order of trust: its file's tags, its file's name, then its onsets, or its
// length alone.
class LoopFileTempoFinder final : public LoopTempoFinder {
public:
    LoopTempo tempoOf(const std::string& path, std::span<const float> left, std::span<const float> right,
        unsigned sampleRate) const override;
};

// Decodes the whole loop in the file at `path` and finds its tempo; why not, when it cannot be decoded.
[[nodiscard]] ErrorOr<LoopTempo> tempoOfLoopFile(const std::string& path);

} // namespace tilebeat
