#include "platform/audio/stretch/LoopHead.h"

#include "platform/audio/stretch/Stretcher.h"

#include <algorithm>

namespace tilebeat {

namespace {

// A head taken for a play may still be in its command on its way to the audio thread for this long.
constexpr auto commandTime = std::chrono::seconds(1);
// Frames stretched between two looks at whether the head is still wanted: a few milliseconds of work.
constexpr std::size_t blockFrames = 1024;

} // namespace

int LoopHeads::freeSlot(const std::function<bool(const LoopHead*)>& isRead) const
{
    auto current = m_current.load(std::memory_order_relaxed);
    auto now = Clock::now();
    for (int index = 0; index < static_cast<int>(m_slots.size()); ++index) {
        auto slot = static_cast<std::size_t>(index);
        if (index != current && now - m_replacedAt[slot] >= commandTime && !isRead(&m_slots[slot]))
            return index;
    }
    return -1;
}

bool LoopHeads::make(const DecodedAudio& audio, double rate, Stretcher& stretcher,
    const std::function<bool(const LoopHead*)>& isRead, const std::function<bool()>& cancelled)
{
    auto index = freeSlot(isRead);
    if (index < 0)
        return false;
    auto& head = m_slots[static_cast<std::size_t>(index)];
    // Made once, at their full size: a late reader never sees a buffer move.
    head.left.resize(headFrames);
    head.right.resize(headFrames);
    stretcher.preRoll(audio, 0, audio.frameCount(), rate, Stretcher::Start::FromLoopFrames);
    std::size_t frames = 0;
    while (frames < headFrames && !stretcher.hasEnded()) {
        if (cancelled())
            return false;
        auto block = std::min(blockFrames, headFrames - frames);
        auto made = stretcher.render(head.left.data() + frames, head.right.data() + frames, block);
        frames += made;
        if (made < block)
            break;
    }
    head.rate = rate;
    head.frameCount = frames;
    head.isWholePlay = frames < headFrames || stretcher.hasEnded();
    if (auto replaced = m_current.load(std::memory_order_relaxed); replaced >= 0)
        m_replacedAt[static_cast<std::size_t>(replaced)] = Clock::now();
    m_current.store(index, std::memory_order_release);
    return true;
}

} // namespace tilebeat
