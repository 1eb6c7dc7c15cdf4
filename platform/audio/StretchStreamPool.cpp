#include "platform/audio/StretchStreamPool.h"

#include "platform/audio/StretchStream.h"

namespace tilebeat {

StretchStreamPool::StretchStreamPool(unsigned sampleRate)
    : m_sampleRate(sampleRate)
{
}

StretchStreamPool::~StretchStreamPool() = default;

void StretchStreamPool::keepFree(std::size_t count)
{
    std::size_t free = 0;
    for (auto& entry : m_entries) {
        if (free == count)
            return;
        if (!entry.owned) {
            entry.owned = std::make_unique<StretchStream>(m_sampleRate);
            entry.stream.store(entry.owned.get(), std::memory_order_release);
        }
        if (entry.owned->isFree())
            ++free;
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
