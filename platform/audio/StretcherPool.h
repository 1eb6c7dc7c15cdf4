#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

namespace tilebeat {

class Stretcher;

// The engine's stretchers. A stretcher holds about 5 MiB, so the engine keeps a few for the plays that
// sound rather than one a loop. The main thread takes them (making one when none is free); whoever ends
// the play gives it back, from any thread, without allocating or locking.
class StretcherPool {
public:
    // More stretchers than plays that can sound at once with room to spare; a take past them fails.
    static constexpr std::size_t capacity = 16;

    explicit StretcherPool(unsigned sampleRate);
    ~StretcherPool();
    StretcherPool(const StretcherPool&) = delete;
    StretcherPool& operator=(const StretcherPool&) = delete;

    // Main thread: makes stretchers until `count` exist.
    void makeAhead(std::size_t count);
    // Main thread. Null when all `capacity` stretchers are taken.
    Stretcher* take();
    // Any thread; a null stretcher is ignored.
    void giveBack(Stretcher*) noexcept;

private:
    struct Entry {
        std::unique_ptr<Stretcher> owned;
        // The same stretcher, for the threads that give it back while the main thread makes others.
        std::atomic<Stretcher*> stretcher = nullptr;
        std::atomic<bool> taken = false;
    };

    Stretcher& make(Entry&);

    unsigned m_sampleRate;
    std::array<Entry, capacity> m_entries;
};

} // namespace tilebeat
