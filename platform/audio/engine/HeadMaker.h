#pragma once

#include "platform/audio/stretch/RestClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tilebeat {

class FilePlayer;

// Keeps every loop's head stretched at the loop's rate, on threads of its own: once the tempo has
// rested, it makes the heads that are missing or at another rate, in parallel.
class HeadMaker {
public:
    HeadMaker(unsigned sampleRate, std::size_t threadCount);
    ~HeadMaker();
    HeadMaker(const HeadMaker&) = delete;
    HeadMaker& operator=(const HeadMaker&) = delete;

    // Main thread: the loops to keep heads for, which must live until they are replaced.
    void setPlayers(std::vector<FilePlayer*>);
    // Main thread: a rate or a loop's decoding changed; heads are made once the tempo rests.
    void changed();

private:
    void run(unsigned sampleRate);
    // Under the lock: a loop whose head is missing or at another rate, or null.
    FilePlayer* claimLoop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<FilePlayer*> m_players;
    std::vector<FilePlayer*> m_claimed;
    RestClock m_rest;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace tilebeat
