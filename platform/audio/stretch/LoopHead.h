#pragma once

#include "platform/audio/files/DecodedAudio.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace tilebeat {

class Stretcher;

// The first frames of a loop's play, stretched ahead at one rate: a play at that rate starts with
// them at once, while the worker prepares the rest.
struct LoopHead {
    double rate = 1.0;
    std::size_t frameCount = 0;
    // The whole play fits in the head: it ends with its last frame.
    bool isWholePlay = false;
    std::vector<float> left;
    std::vector<float> right;
};

// A loop's heads: the latest one, and the two before it that plays may still be reading. A head is
// written again only once it has been replaced for longer than a play command takes to reach the audio
// thread, and no play reads it: heads made one after another, as the tempo moves, never overwrite frames
// that sound.
class LoopHeads {
public:
    static constexpr std::size_t headFrames = 8192;

    // Any thread: the latest head, or null.
    const LoopHead* current() const
    {
        auto index = m_current.load(std::memory_order_acquire);
        return index < 0 ? nullptr : &m_slots[static_cast<std::size_t>(index)];
    }
    // The head maker's thread, one at a time: stretches the start of `audio` at `rate` and makes it the
    // latest head. Makes none, and returns false, when every earlier head may still be read (`isRead`
    // tells whether a play reads one), or when `cancelled` is true between blocks.
    bool make(const DecodedAudio& audio, double rate, Stretcher&,
        const std::function<bool(const LoopHead*)>& isRead, const std::function<bool()>& cancelled);
    // The loop's frames changed: no head until one is made from them. Only while nothing reads or makes
    // one.
    void forget() { m_current.store(-1, std::memory_order_release); }

private:
    using Clock = std::chrono::steady_clock;

    // A slot no play can read now, or -1.
    int freeSlot(const std::function<bool(const LoopHead*)>& isRead) const;

    std::array<LoopHead, 3> m_slots;
    // When each slot stopped being the latest; the head maker's alone.
    std::array<Clock::time_point, 3> m_replacedAt {};
    std::atomic<int> m_current = -1;
};

} // namespace tilebeat
