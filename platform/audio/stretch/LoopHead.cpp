#include "platform/audio/stretch/LoopHead.h"

#include "platform/audio/stretch/Stretcher.h"

namespace tilebeat {

void LoopHeads::make(const DecodedAudio& audio, double rate, Stretcher& stretcher)
{
    auto index = (m_current.load(std::memory_order_relaxed) + 1) % static_cast<int>(m_slots.size());
    auto& head = m_slots[static_cast<std::size_t>(index)];
    // Made once, at their full size: a late reader never sees a buffer move.
    head.left.resize(headFrames);
    head.right.resize(headFrames);
    stretcher.preRoll(audio, 0, audio.frameCount(), rate, Stretcher::Start::FromLoopFrames);
    head.rate = rate;
    head.frameCount = stretcher.render(head.left.data(), head.right.data(), headFrames);
    head.isWholePlay = head.frameCount < headFrames || stretcher.hasEnded();
    m_current.store(index, std::memory_order_release);
}

} // namespace tilebeat
