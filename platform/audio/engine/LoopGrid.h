#pragma once

#include "platform/sound/BeatSource.h"

#include <cstddef>
#include <cstdint>

namespace tilebeat {

class Voice;

// The beat grid of the loop that sounds: from its first frame, whole beats at the rate it plays (its
// frames over its beats, over the rate). A rate move anchors the grid again at the cycle that first plays
// at the new rate, where the beats reached so far stand. Audio thread only.
class LoopGrid final : public BeatSource {
public:
    // The play of `generation` begins at output frame `firstFrame`, `fromFrame` frames into its loop of
    // `loopFrames`. A loop whose beats are not known gives no grid.
    void begin(const Voice&, std::uint32_t generation, std::uint64_t firstFrame, std::size_t fromFrame,
        std::size_t loopFrames) noexcept;
    // None once that play no longer sounds. The beat is that of the cycle's first frame as rendered: the
    // loop's frames leave the speaker with the same delay.
    std::optional<BeatPosition> position(const CycleTiming&) noexcept override;
    // The play's voice is going away (the output is stopped): there is no grid until the next begins.
    void forget() noexcept { m_voice = nullptr; }

private:
    const Voice* m_voice = nullptr;
    std::uint32_t m_generation = 0;
    std::uint64_t m_anchorFrame = 0;
    double m_anchorBeat = 0;
    double m_beatsPerLoopFrame = 0;
    double m_rate = 1.0;
};

} // namespace tilebeat
