/*
 * Fills a fixed array of slots from the front and lends out the streams in them. A slot once
 * filled is never emptied or refilled, so a stream pointer stays valid as long as the pool.
 */
#include "platform/audio/stretch/StretchStreamPool.h"

#include "platform/audio/stretch/StretchStream.h"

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
    while (m_madeAhead.size() < count) {
        // The job copies the sample rate, so it holds no pointer to the pool.
        m_madeAhead.push_back(DecodeJob<std::shared_ptr<StretchStream>>::start(
            [sampleRate = m_sampleRate] { return std::make_shared<StretchStream>(sampleRate); }));
    }
}

void StretchStreamPool::keepFree(std::size_t count)
{
    std::size_t free = 0;
    for (auto& entry : m_entries) {
        // With `count` 2 and slots taken, free, empty, the third slot gets a new stream. With
        // every slot filled, fewer than `count` may be free.
        if (free == count)
            return;
        if (!entry.owned) {
            if (m_madeAhead.empty()) {
                entry.owned = std::make_shared<StretchStream>(m_sampleRate);
            } else {
                entry.owned = m_madeAhead.back()->result();
                m_madeAhead.pop_back();
            }
            // Release order, paired with the acquire in `take`, shows other threads a fully built
            // stream.
            entry.stream.store(entry.owned.get(), std::memory_order_release);
        }
        if (entry.owned->isFree())
            ++free;
    }
}

void StretchStreamPool::waitUntilAllFree() const
{
    for (const auto& entry : m_entries) {
        // Only the worker's `work` frees a finished stream, so it must still be running here.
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
