#pragma once

#include "platform/audio/engine/PlayOrder.h"
#include "platform/audio/engine/RestingJobs.h"
#include "platform/audio/stretch/LoopHead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tilebeat {

class FilePlayer;

// Whole plays of the loops stretched ahead with the offline engine, which a play at that rate copies
// instead of stretching. Once the tempo has rested, jobs of the worker pool's lowest priority stretch the
// loops that can sound soon at their rate: the loop played last (the lit one) first, then the few played
// before it. The other loops follow one at a time, once neither the tempo nor a play has moved for long,
// as long as the copies fit in as much memory again as the loops' own frames; when they do not, the
// copies of the loops least likely to play go. A move of the tempo drops the stretches under way for the
// old rate, and once the tempo rests, the copies at rates left behind go, and their memory goes back to
// the system. Rate 1.0 plays the loop itself and needs none.
//
// A copy is offered to its loop's voice; one taken back is freed only once no play reads it.
class StretchedCopies {
public:
    explicit StretchedCopies(std::size_t jobCount);
    // Returns once no copy is being made.
    ~StretchedCopies();
    StretchedCopies(const StretchedCopies&) = delete;
    StretchedCopies& operator=(const StretchedCopies&) = delete;

    // Main thread, while nothing plays: the loops to keep copies of, held until they are replaced. The
    // copies of the loops that go are dropped, as are all when their frames changed.
    enum class Frames {
        Kept,
        Changed,
    };
    void setPlayers(std::vector<std::shared_ptr<FilePlayer>>, Frames = Frames::Kept);
    // Main thread, while the loops may still play: they are about to go. Their copies are taken back,
    // and freed at the next `setPlayers`.
    void forgetPlayers();
    // Main thread: a rate or a loop's decoding changed; the copies are made once the tempo rests.
    void changed();
    // Main thread: `player` was asked to play, which puts it ahead of the loops played before it; the
    // copies are made once the plays rest, as the tempo does.
    void played(const FilePlayer&);
    // Main thread: stretches `player` at its rate now, unless it has a copy at that rate already, even
    // beyond the bound, for what is asked for at once.
    void makeNow(FilePlayer&);

    // The memory the copies hold, and the most they may.
    std::size_t bytes() const;
    std::size_t limitBytes() const;
    // Stretches stopped because the tempo moved on or the loops changed.
    std::size_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    struct Copy {
        std::shared_ptr<FilePlayer> player;
        std::unique_ptr<LoopHead> frames;
    };
    struct Retired {
        // Null once the loop is about to go: the copy is then freed only while nothing plays.
        std::shared_ptr<FilePlayer> player;
        std::unique_ptr<LoopHead> frames;
        std::chrono::steady_clock::time_point at;
    };

    // A job of the pool: makes copies while the tempo rests and one is worth making.
    void makeCopies();
    // Under the lock: the loop most worth stretching now, or null.
    std::shared_ptr<FilePlayer> nextLoop() const;
    // Under the lock: whether a loop beyond those that can sound soon is being stretched.
    bool stretchesBeyondSoon() const;
    const Copy* copyAtItsRate(const FilePlayer&) const;
    // Under the lock: retires the copies at rates their loops no longer play at.
    void retireLeftBehind();
    // Under the lock: retires copies until `bytes` more fit, if they can for `player`.
    bool makeRoom(std::size_t bytes, const FilePlayer& player);
    void retire(std::size_t index);
    void freeUnread(bool nothingPlays);
    std::size_t heldBytes() const;
    // Stretches `player` at `rate` with the lock released; keeps the copy if it is still wanted.
    void make(
        std::unique_lock<std::mutex>&, const std::shared_ptr<FilePlayer>&, double rate, std::size_t bytes);

    mutable std::mutex m_lock;
    std::condition_variable m_copyMade;
    PlayOrder m_order;
    std::vector<Copy> m_copies;
    std::vector<Retired> m_retired;
    std::vector<std::shared_ptr<FilePlayer>> m_claimed;
    std::size_t m_reservedBytes = 0;
    // Read by the stretches under way, which stop when it moves.
    std::atomic<std::uint64_t> m_epoch = 0;
    std::atomic<std::size_t> m_dropped = 0;
    bool m_stopping = false;
    RestingJobs m_jobs;
};

} // namespace tilebeat
