/*
 * Keeps the grid as a straight line from output frames to beats: an anchor frame, the beat there
 * and a slope, which the loop's start sets and a rate change moves to a new anchor.
 */
#include "platform/audio/engine/LoopGrid.h"

#include "platform/audio/engine/Voice.h"

namespace tilebeat {

void LoopGrid::begin(const Voice& voice, std::uint32_t generation, std::uint64_t firstFrame,
    std::size_t fromFrame, std::size_t loopFrames) noexcept
{
    m_voice = &voice;
    m_generation = generation;
    // A loop of no frames gets a slope of 0, which the position lookup takes as no grid.
    m_beatsPerLoopFrame = loopFrames > 0 ? voice.beats() / static_cast<double>(loopFrames) : 0;
    m_anchorFrame = firstFrame;
    m_anchorBeat = static_cast<double>(fromFrame) * m_beatsPerLoopFrame;
    m_rate = voice.rate();
}

std::optional<BeatPosition> LoopGrid::position(const CycleTiming& cycle) noexcept
{
    if (!m_voice || !m_voice->sounds(m_generation) || m_beatsPerLoopFrame <= 0)
        return std::nullopt;
    auto framesSinceAnchor = [&] {
        return static_cast<double>(static_cast<std::int64_t>(cycle.firstFrame - m_anchorFrame));
    };
    if (double rate = m_voice->rate(); rate != m_rate) {
        // Beats since the old anchor are counted at the old rate before it is replaced, else the
        // beat would jump.
        m_anchorBeat += framesSinceAnchor() * m_beatsPerLoopFrame * m_rate;
        m_anchorFrame = cycle.firstFrame;
        m_rate = rate;
    }
    double beatsPerFrame = m_beatsPerLoopFrame * m_rate;
    return BeatPosition { m_anchorBeat + framesSinceAnchor() * beatsPerFrame, beatsPerFrame };
}

} // namespace tilebeat
