#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tilebeat {

// When the settings that work in the background is made from (a rate, a loop's frames) last moved:
// the work waits until they have rested, as what it made while they move would be thrown away at once.
class RestClock {
public:
    explicit RestClock(std::chrono::milliseconds restTime)
        : m_restTime(restTime)
    {
    }

    // The settings moved: takes `lock`, and wakes the workers waiting on `wake` if they rested.
    void moved(std::mutex& lock, std::condition_variable& wake);
    // With the workers' lock held by `guard`: waits until the settings rest, or until `wake` wakes it;
    // returns whether they rest.
    bool rests(std::unique_lock<std::mutex>& guard, std::condition_variable& wake) const;

private:
    std::chrono::milliseconds m_restTime;
    std::chrono::steady_clock::time_point m_lastMove;
};

} // namespace tilebeat
