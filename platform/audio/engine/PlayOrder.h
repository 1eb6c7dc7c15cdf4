#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tilebeat {

class FilePlayer;

// The loops in the order they are likely to play next: the one played last (the lit one), then those
// played before it, the latest first, then those never played, in their own order. The few at its head
// are what can sound soon: the background work for a new tempo is for them first. Under its owner's lock.
class PlayOrder {
public:
    // The loop played last and the few played before it.
    static constexpr std::size_t soonCount = 4;

    // The loops that may play, in their own order; the plays of those that go are forgotten.
    void setLoops(std::vector<std::shared_ptr<FilePlayer>>);
    const std::vector<std::shared_ptr<FilePlayer>>& loops() const { return m_loops; }
    // `loop` as the loops hold it, or null.
    std::shared_ptr<FilePlayer> held(const FilePlayer& loop) const;
    // `loop` was asked to play.
    void played(const FilePlayer& loop);
    // 0 for the loop played last, 1 for the one before it, and so on; the loops never played rank after
    // every one played.
    std::size_t rank(const FilePlayer& loop) const;
    // Whether `loop` is among the few played last.
    bool soon(const FilePlayer& loop) const { return rank(loop) < soonCount; }

private:
    std::vector<std::shared_ptr<FilePlayer>> m_loops;
    // The latest first.
    std::vector<const FilePlayer*> m_played;
};

} // namespace tilebeat
