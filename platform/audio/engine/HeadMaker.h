#pragma once

#include "platform/audio/engine/RestingJobs.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace tilebeat {

class FilePlayer;

// Keeps every loop's head stretched at the loop's rate, on the worker pool: once the tempo has rested, a
// few jobs make the heads that are missing or at another rate, in parallel.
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
    // Main thread: a rate or a loop's decoding changed; heads are made once the tempo rests.
    void changed();

private:
    // A job of the pool: makes heads while the tempo rests and one is missing.
    void makeHeads();
    // Under the lock: a loop whose head is missing or at another rate, or null.
    std::shared_ptr<FilePlayer> claimLoop() const;

    unsigned m_sampleRate;
    std::mutex m_lock;
    std::condition_variable m_headMade;
    std::vector<std::shared_ptr<FilePlayer>> m_players;
    std::vector<std::shared_ptr<FilePlayer>> m_claimed;
    bool m_stopping = false;
    RestingJobs m_jobs;
};

} // namespace tilebeat
