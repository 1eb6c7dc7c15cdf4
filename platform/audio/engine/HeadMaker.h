#pragma once

#include "platform/audio/engine/PlayOrder.h"
#include "platform/audio/engine/RestingJobs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tilebeat {

class FilePlayer;

// Keeps the heads of the loops that can sound soon (the lit one and the few played before it) stretched
// at their rate, on the worker pool's lowest priority: a tap of one of them right after a tempo move
// starts at once. A move starts them at once, the loop played last first, and a move after it stops
// the heads under way for the old rate. The other loops get none: a play of one starts from its stretch
// stream, or from its whole play stretched ahead once the tempo has rested long.
class HeadMaker {
public:
    HeadMaker(unsigned sampleRate, std::size_t jobCount);
    // Returns once no head is being made.
    ~HeadMaker();
    HeadMaker(const HeadMaker&) = delete;
    HeadMaker& operator=(const HeadMaker&) = delete;

    // Main thread: the loops to keep heads for, held until they are replaced. Returns once no head is
    // being made of the loops that go, so that their frames may change.
    void setPlayers(std::vector<std::shared_ptr<FilePlayer>>);
    // Main thread: a rate or a loop's decoding changed.
    void changed();
    // Main thread: `player` was asked to play, which puts it ahead of the loops played before it.
    void played(const FilePlayer&);

    // Heads stopped because the tempo moved on.
    std::size_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    // A job of the pool: makes heads while one is missing.
    void makeHeads();
    // Under the lock: the loop most worth a head now, or null.
    std::shared_ptr<FilePlayer> claimLoop() const;

    unsigned m_sampleRate;
    std::mutex m_lock;
    std::condition_variable m_headMade;
    PlayOrder m_order;
    std::vector<std::shared_ptr<FilePlayer>> m_claimed;
    // Moves with every change, so that the heads under way for an old one stop.
    std::atomic<std::uint64_t> m_generation = 0;
    std::atomic<std::size_t> m_dropped = 0;
    bool m_stopping = false;
    RestingJobs m_jobs;
};

} // namespace tilebeat
