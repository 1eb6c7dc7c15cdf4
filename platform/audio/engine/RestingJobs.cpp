/*
 * Tops up the pool's jobs after a move and puts back those that wake before the rest is over.
 */
#include "platform/audio/engine/RestingJobs.h"

namespace tilebeat {

RestingJobs::RestingJobs(
    Work work, std::size_t maxJobs, std::chrono::milliseconds restTime, std::function<void()> job)
    : m_work(work)
    , m_maxJobs(maxJobs)
    , m_restTime(restTime)
    , m_job(std::move(job))
{
}

RestingJobs::~RestingJobs()
{
    WorkerPool::shared().cancel(this);
}

void RestingJobs::moved()
{
    m_lastMove = Clock::now();
    // Jobs still counted are not added again: with 3 of 4 there, one is added.
    for (; m_jobs < m_maxJobs; ++m_jobs)
        WorkerPool::shared().add({ m_work, m_job, this, restsAt() });
}

bool RestingJobs::rest()
{
    if (Clock::now() >= restsAt())
        return true;
    runAgainAt(restsAt());
    return false;
}

void RestingJobs::runAgainAt(Clock::time_point time)
{
    // m_jobs stays as it is, since the job returning is replaced by this one.
    WorkerPool::shared().add({ m_work, m_job, this, time });
}

} // namespace tilebeat
