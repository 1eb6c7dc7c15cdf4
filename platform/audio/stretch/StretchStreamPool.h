#pragma once

#include "platform/pool/DecodeJob.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace tilebeat {

class StretchStream;

// The engine's stretch streams. A stream holds a stretcher of about 5 MiB, so the engine keeps a few for
// the plays that sound rather than one a loop. Any thread takes one, without allocating or locking; only
// the main thread adds them to the pool, ahead of need. The worker gives them back once their play is
// over.
class StretchStreamPool {
public:
    // Far more than the plays that can sound at once.
    static constexpr std::size_t capacity = 16;

    explicit StretchStreamPool(unsigned sampleRate);
    ~StretchStreamPool();
    StretchStreamPool(const StretchStreamPool&) = delete;
    StretchStreamPool& operator=(const StretchStreamPool&) = delete;

    // Main thread: starts making `count` streams on the worker pool, for `keepFree` to take first. A
    // stretcher takes milliseconds to make: an engine made before its loops are loaded then makes them
    // in parallel with the loading, not after it.
    void makeAhead(std::size_t count);
    // Main thread: makes streams until `count` of them are free.
    void keepFree(std::size_t count);
    // Any thread. Null when every stream made is taken.
    StretchStream* take() noexcept;
    // Main thread, once every play has ended: returns when the worker has given back every stream, so
    // that none reads a loop any more.
    void waitUntilAllFree() const;
    // The worker thread: runs `work` on every stream made.
    template<typename Work> void forEach(Work work)
    {
        for (auto& entry : m_entries) {
            if (auto* stream = entry.stream.load(std::memory_order_acquire))
                work(*stream);
        }
    }

private:
    struct Entry {
        // Shared only with the worker pool's job that made it.
        std::shared_ptr<StretchStream> owned;
        // The same stream, for the threads that read the pool while the main thread makes more.
        std::atomic<StretchStream*> stream = nullptr;
    };

    unsigned m_sampleRate;
    std::vector<std::shared_ptr<DecodeJob<std::shared_ptr<StretchStream>>>> m_madeAhead;
    std::array<Entry, capacity> m_entries;
};

} // namespace tilebeat
