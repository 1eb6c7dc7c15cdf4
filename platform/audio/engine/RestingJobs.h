#pragma once

#include "platform/pool/WorkerPool.h"

#include <chrono>
#include <functional>

namespace tilebeat {

// A few jobs of one work on the worker pool, made from settings that move (a rate, a loop's frames): they
// start once the settings have rested, as what they made while the settings move would be thrown away at
// once. Under the lock of the jobs' owner, but for the end, which waits for the jobs under way: the owner
// declares it after everything the jobs use, and tells them to stop before it ends.
class RestingJobs {
public:
    using Clock = std::chrono::steady_clock;

    RestingJobs(Work, std::size_t maxJobs, std::chrono::milliseconds restTime, std::function<void()> job);
    ~RestingJobs();
    RestingJobs(const RestingJobs&) = delete;
    RestingJobs& operator=(const RestingJobs&) = delete;

    // The settings moved: as many jobs as may run start once they rest. While they move, the jobs there
    // already wait for their rest and then look again: a job for each move of a bank being loaded
    // (hundreds) would only take cores from its decoding.
    void moved();
    // In a job: whether the settings rest. When they do not, the job returns, and runs again once they do.
    bool rest();
    // In a job that has nothing to do now: it returns, and runs again at `time`.
    void runAgainAt(Clock::time_point time);
    // In a job that has nothing more to do: it returns, and is no longer counted.
    void ended() { --m_jobs; }
    // When the settings last moved.
    Clock::time_point movedAt() const { return m_lastMove; }

private:
    Clock::time_point restsAt() const { return m_lastMove + m_restTime; }

    Work m_work;
    std::size_t m_maxJobs;
    std::chrono::milliseconds m_restTime;
    std::function<void()> m_job;
    Clock::time_point m_lastMove;
    // On the pool, waiting or under way.
    std::size_t m_jobs = 0;
};

} // namespace tilebeat
