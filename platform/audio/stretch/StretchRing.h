#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace tilebeat {

// The frames of one play that a worker makes ahead of the audio thread, by their output index, in a
// lock-free ring: one thread writes, one reads. Frames [first, end) are ready.
//
// The writer may take frames back to make them again, so that a tempo move is heard before the frames
// made at the old rate have played out. A read claims the frames it is about to copy before it looks
// at what is ready; the writer lowers what is ready, then waits for any claim past it to end. Both
// sides use sequentially consistent order, so either the read sees the lowered end, or the writer sees
// the claim: no frame is written while it is being copied.
class StretchRing {
public:
    static constexpr std::size_t capacity = 16384;
    static constexpr std::size_t noIndex = static_cast<std::size_t>(-1);

    StretchRing();

    // The reader. Frames ready from `index` on.
    std::size_t readyFrom(std::size_t index) const noexcept;
    // Copies frames from `index` on, as many as are ready, up to `frames`.
    std::size_t read(std::size_t index, float* left, float* right, std::size_t frames) noexcept;

    // The writer. No frame is ready.
    void clear() noexcept { m_first.store(noIndex, std::memory_order_seq_cst); }
    // The frames ready from now on begin at `index`; any ready before are dropped.
    void startAt(std::size_t index) noexcept;
    // Drops the frames from `index` on: once this returns, no read copies them until they are ready again.
    // It waits only for a read that is copying them, which takes microseconds.
    void takeBackFrom(std::size_t index) noexcept;
    // Writes frames from `index` on, without making them ready.
    void write(std::size_t index, const float* left, const float* right, std::size_t frames) noexcept;
    // Copies frames it wrote from `index` on.
    void readBack(std::size_t index, float* left, float* right, std::size_t frames) const noexcept;
    // Frames up to `end` are ready.
    void readyUntil(std::size_t end) noexcept { m_end.store(end, std::memory_order_release); }
    std::size_t first() const noexcept { return m_first.load(std::memory_order_relaxed); }
    std::size_t end() const noexcept { return m_end.load(std::memory_order_relaxed); }

private:
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::atomic<std::size_t> m_first = noIndex;
    std::atomic<std::size_t> m_end = 0;
    // The end of the frames a read is copying, or 0 between reads.
    std::atomic<std::size_t> m_claimedUntil = 0;
};

} // namespace tilebeat
