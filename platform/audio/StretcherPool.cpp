/*
 * Hands out stretchers from a fixed array of entries, building each on first use and keeping it
 * there for later plays.
 */
#include "platform/audio/StretcherPool.h"

#include "platform/audio/Stretcher.h"

namespace tilebeat {

StretcherPool::StretcherPool(unsigned sampleRate)
    : m_sampleRate(sampleRate)
{
}

StretcherPool::~StretcherPool() = default;

void StretcherPool::makeAhead(std::size_t count)
{
    for (auto& entry : m_entries) {
        // Entries count from the front whether or not they are already made, so asking for 4 twice
        // leaves 4, not 8.
        if (count == 0)
            return;
        make(entry);
        --count;
    }
}

Stretcher& StretcherPool::make(Entry& entry)
{
    if (!entry.owned) {
        entry.owned = std::make_unique<Stretcher>(m_sampleRate);
        entry.stretcher.store(entry.owned.get(), std::memory_order_release);
    }
    return *entry.owned;
}

Stretcher* StretcherPool::take()
{
    for (auto& entry : m_entries) {
        if (entry.taken.load(std::memory_order_acquire))
            continue;
        // Relaxed is enough: the flag is set only here, and the acquire load above pairs with the
        // release in `giveBack`.
        entry.taken.store(true, std::memory_order_relaxed);
        return &make(entry);
    }
    return nullptr;
}

void StretcherPool::giveBack(Stretcher* stretcher) noexcept
{
    if (!stretcher)
        return;
    for (auto& entry : m_entries) {
        if (entry.stretcher.load(std::memory_order_acquire) == stretcher) {
            entry.taken.store(false, std::memory_order_release);
            return;
        }
    }
}

} // namespace tilebeat
