/*
 * Hands out stretch streams from a set of slots. New streams are built on a separate thread or by
 * `keepFree`, which publishes each through its slot's atomic pointer, so `take` can claim one
 * without a lock while slots are being filled.
 */
#include "platform/audio/StretchStreamPool.h"

#include "platform/audio/StretchStream.h"

#include <chrono>
#include <thread>

namespace tilebeat {

StretchStreamPool::StretchStreamPool(unsigned sampleRate)
    : m_sampleRate(sampleRate)
{
}

StretchStreamPool::~StretchStreamPool() = default;

void StretchStreamPool::makeAhead(std::size_t count)
{
    m_madeAhead = std::async(std::launch::async, [count, sampleRate = m_sampleRate] {
        std::vector<std::unique_ptr<StretchStream>> streams;
        while (streams.size() < count)
            streams.push_back(std::make_unique<StretchStream>(sampleRate));
        return streams;
    });
}

void StretchStreamPool::keepFree(std::size_t count)
{
    // Waits for `makeAhead` if it is still building. Taking the result empties the future, so
    // later calls build streams themselves; any left over here are destroyed on return.
    std::vector<std::unique_ptr<StretchStream>> madeAhead;
    if (m_madeAhead.valid())
        madeAhead = m_madeAhead.get();
    std::size_t free = 0;
    for (auto& entry : m_entries) {
        // With `count` 3 and two free streams among the filled slots, one empty slot is filled,
        // then the loop stops.
        if (free == count)
            return;
        if (!entry.owned) {
            if (madeAhead.empty()) {
                entry.owned = std::make_unique<StretchStream>(m_sampleRate);
            } else {
                entry.owned = std::move(madeAhead.back());
                madeAhead.pop_back();
            }
            entry.stream.store(entry.owned.get(), std::memory_order_release);
        }
        if (entry.owned->isFree())
            ++free;
    }
}

void StretchStreamPool::waitUntilAllFree() const
{
    for (const auto& entry : m_entries) {
        // Polls, so every taken stream must get finished and given back elsewhere, or this never
        // returns.
        while (entry.owned && !entry.owned->isFree())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

StretchStream* StretchStreamPool::take() noexcept
{
    for (auto& entry : m_entries) {
        auto* stream = entry.stream.load(std::memory_order_acquire);
        if (stream && stream->tryTake())
            return stream;
    }
    return nullptr;
}

} // namespace tilebeat
