/*
 * Keeps stretched frames in two circular arrays, addressed by frame index modulo the capacity. A
 * reader announces how far it reads before it looks at what is ready; a writer lowers the end
 * before it looks at that claim, so at least one of them notices the other.
 */
#include "platform/audio/stretch/StretchRing.h"

#include <algorithm>
#include <thread>

namespace tilebeat {

StretchRing::StretchRing()
    : m_left(capacity)
    , m_right(capacity)
{
}

std::size_t StretchRing::readyFrom(std::size_t index) const noexcept
{
    // The end before the first: a new first is set only once the end is at or below it.
    auto end = m_end.load(std::memory_order_seq_cst);
    auto first = m_first.load(std::memory_order_seq_cst);
    if (first == noIndex || index < first || index >= end)
        return 0;
    return end - index;
}

std::size_t StretchRing::read(std::size_t index, float* left, float* right, std::size_t frames) noexcept
{
    m_claimedUntil.store(index + frames, std::memory_order_seq_cst);
    auto count = std::min(frames, readyFrom(index));
    readBack(index, left, right, count);
    // Released after the copy, so a writer that sees no claim may overwrite those frames.
    m_claimedUntil.store(0, std::memory_order_release);
    return count;
}

void StretchRing::readBack(std::size_t index, float* left, float* right, std::size_t frames) const noexcept
{
    for (std::size_t done = 0; done < frames;) {
        // A run stops at the array's end: 10 frames starting 3 before it are copied as 3, then 7.
        auto slot = (index + done) % capacity;
        auto run = std::min(frames - done, capacity - slot);
        std::copy_n(m_left.data() + slot, run, left + done);
        std::copy_n(m_right.data() + slot, run, right + done);
        done += run;
    }
}

void StretchRing::startAt(std::size_t index) noexcept
{
    takeBackFrom(index);
    m_first.store(index, std::memory_order_seq_cst);
}

// Returns once no read reaches past `index`: a read of 256 frames at 1000 claims up to 1256, which
// holds up 1200 but not 1256.
void StretchRing::takeBackFrom(std::size_t index) noexcept
{
    if (m_end.load(std::memory_order_relaxed) > index)
        m_end.store(index, std::memory_order_seq_cst);
    while (m_claimedUntil.load(std::memory_order_seq_cst) > index)
        std::this_thread::yield();
}

// Leaves the end where it is, so `read` gives out none of these frames until the end passes them.
void StretchRing::write(std::size_t index, const float* left, const float* right, std::size_t frames) noexcept
{
    for (std::size_t done = 0; done < frames;) {
        auto slot = (index + done) % capacity;
        auto run = std::min(frames - done, capacity - slot);
        std::copy_n(left + done, run, m_left.data() + slot);
        std::copy_n(right + done, run, m_right.data() + slot);
        done += run;
    }
}

} // namespace tilebeat
