#pragma once

#include "platform/audio/files/DecodedAudio.h"

#include <array>
#include <atomic>
#include <cstddef>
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
// written again only two heads later, after two rests of the tempo, longer than a play reads its head.
class LoopHeads {
public:
    static constexpr std::size_t headFrames = 8192;

    // Any thread: the latest head, or null.
    const LoopHead* current() const
    {
        auto index = m_current.load(std::memory_order_acquire);
        return index < 0 ? nullptr : &m_slots[static_cast<std::size_t>(index)];
    }
    // The head maker's thread: stretches the start of `audio` at `rate` and makes it the latest head.
    void make(const DecodedAudio& audio, double rate, Stretcher&);
    // The loop's frames changed: no head until one is made from them. Only while nothing reads or makes
    // one.
    void forget() { m_current.store(-1, std::memory_order_release); }

private:
    std::array<LoopHead, 3> m_slots;
    std::atomic<int> m_current = -1;
};

} // namespace tilebeat
