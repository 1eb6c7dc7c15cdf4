#include "platform/pool/WorkerPool.h"

#include "platform/core/ThreadName.h"

#include <algorithm>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace tilebeat {

namespace {

void keepLoopsInTheThreadsHeaps()
{
    // A decoded channel (about 0.7 MiB for a few seconds of a loop) is over glibc's threshold for a
    // mapping of its own, and the threads' mappings and first writes into them then wait on one another
    // in the kernel: 300 loops on 14 threads decoded in 125-180 ms so, in 100-120 ms from the threads'
    // own heaps (one thread: 1250 ms either way).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // A thread's heap starts this much larger than its first allocation; each later step by which it grows
    // is an mprotect, which holds the process's memory map while the other threads' first writes into
    // their loops wait for it. With glibc's 128 KiB, the engine's threads grew their heaps 4 KiB at a time
    // at its start, and decodes of a bank of 36 loops waited 3-6 ms: the bank loaded in 15-19 ms, now in
    // 11-13 ms. What the heap holds beyond what was written is only reserved.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

// Before main, so before any thread is made: a thread's heap takes its first size when it is made.
[[maybe_unused]] const bool heapsSet = (keepLoopsInTheThreadsHeaps(), true);

const char* nameOf(Work work)
{
    switch (work) {
    case Work::Decode:
        return "tb-decode";
    case Work::Heads:
        return "tb-heads";
    case Work::Tiles:
        return "tb-tiles";
    case Work::Tempi:
        return "tb-tempi";
    case Work::Copies:
        return "tb-copies";
    }
    return "tb-worker";
}

} // namespace

unsigned WorkerPool::defaultThreadCount()
{
    return std::max(2u, std::thread::hardware_concurrency()) - 1;
}

WorkerPool::WorkerPool(unsigned maxThreads, Clock::duration idleTime)
    : m_maxThreads(std::max(1u, maxThreads))
    , m_idleTime(idleTime)
{
}

WorkerPool::~WorkerPool()
{
    std::deque<Job> dropped;
    std::unique_lock guard(m_lock);
    m_ending = true;
    dropped.swap(m_jobs);
    m_jobAdded.notify_all();
    m_jobEnded.wait(guard, [this] { return m_threads[0] + m_threads[1] == 0; });
}

void WorkerPool::add(Job job)
{
    auto work = job.work;
    bool newThread = false;
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
        if (m_idleThreads[static_cast<std::size_t>(priorityOf(work))] > 0)
            m_jobAdded.notify_all();
        newThread = takeNewThread(priorityOf(work));
    }
    // Outside the lock, so that the threads there take their jobs while this one is made.
    if (newThread)
        std::thread([this, work] { serve(work); }).detach();
}

bool WorkerPool::takeNewThread(Priority priority)
{
    auto level = static_cast<std::size_t>(priority);
    if (m_threads[level] == m_maxThreads)
        return false;
    // One thread waits for the jobs due later; those due now have one each.
    auto now = Clock::now();
    std::size_t due = 0;
    bool later = false;
    for (const auto& job : m_jobs) {
        if (priorityOf(job.work) != priority)
            continue;
        if (job.notBefore <= now)
            ++due;
        else
            later = true;
    }
    if (due <= m_idleThreads[level] && (!later || m_threads[level] > 0))
        return false;
    ++m_threads[level];
    return true;
}

bool WorkerPool::runNewest(Work work)
{
    Job job;
    {
        std::lock_guard guard(m_lock);
        auto now = Clock::now();
        auto newest = std::find_if(m_jobs.rbegin(), m_jobs.rend(),
            [&](const Job& waiting) { return waiting.work == work && waiting.notBefore <= now; });
        if (newest == m_jobs.rend())
            return false;
        job = std::move(*newest);
        m_jobs.erase(std::next(newest).base());
        m_runningOwners.push_back(job.owner);
    }
    job.run();
    job.run = nullptr;
    std::lock_guard guard(m_lock);
    m_runningOwners.erase(std::find(m_runningOwners.begin(), m_runningOwners.end(), job.owner));
    m_jobEnded.notify_all();
    return true;
}

void WorkerPool::cancel(const void* owner)
{
    std::deque<Job> dropped;
    std::unique_lock guard(m_lock);
    m_jobEnded.wait(guard, [&] {
        return std::find(m_runningOwners.begin(), m_runningOwners.end(), owner) == m_runningOwners.end();
    });
    // What the jobs under way added before they ended goes too.
    auto kept = std::stable_partition(
        m_jobs.begin(), m_jobs.end(), [&](const Job& waiting) { return waiting.owner != owner; });
    std::move(kept, m_jobs.end(), std::back_inserter(dropped));
    m_jobs.erase(kept, m_jobs.end());
    guard.unlock();
}

unsigned WorkerPool::threadCount() const
{
    std::lock_guard guard(m_lock);
    return m_threads[0] + m_threads[1];
}

std::optional<std::size_t> WorkerPool::nextJob(Priority priority) const
{
    auto now = Clock::now();
    std::optional<std::size_t> next;
    for (std::size_t index = 0; index < m_jobs.size(); ++index) {
        const auto& job = m_jobs[index];
        if (priorityOf(job.work) == priority && job.notBefore <= now
            && (!next || job.work < m_jobs[*next].work))
            next = index;
    }
    return next;
}

std::optional<WorkerPool::Clock::time_point> WorkerPool::nextDue(Priority priority) const
{
    std::optional<Clock::time_point> due;
    for (const auto& job : m_jobs) {
        if (priorityOf(job.work) == priority && (!due || job.notBefore < *due))
            due = job.notBefore;
    }
    return due;
}

void WorkerPool::serve(Work firstWork)
{
    auto priority = priorityOf(firstWork);
    auto level = static_cast<std::size_t>(priority);
    if (priority == Priority::Lowest) {
        sched_param idle {};
        (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    }
    // Named for the work it was made for, even when another thread takes that job first.
    nameThisThread(nameOf(firstWork));
    auto named = firstWork;
    std::unique_lock guard(m_lock);
    auto idleSince = Clock::now();
    bool waited = false;
    while (!m_ending) {
        if (auto index = nextJob(priority)) {
            auto job = std::move(m_jobs[*index]);
            m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(*index));
            m_runningOwners.push_back(job.owner);
            // Jobs that came due together while this thread waited for them are not left to it alone.
            bool newThread = waited && takeNewThread(priority);
            waited = false;
            guard.unlock();
            if (newThread)
                std::thread([this, work = job.work] { serve(work); }).detach();
            if (named != job.work) {
                nameThisThread(nameOf(job.work));
                named = job.work;
            }
            job.run();
            // What the job holds goes outside the lock.
            job.run = nullptr;
            guard.lock();
            m_runningOwners.erase(std::find(m_runningOwners.begin(), m_runningOwners.end(), job.owner));
            m_jobEnded.notify_all();
            idleSince = Clock::now();
            continue;
        }
        // A job due later keeps the thread for it.
        auto due = nextDue(priority);
        auto idleUntil = idleSince + m_idleTime;
        if (!due && Clock::now() >= idleUntil)
            break;
        ++m_idleThreads[level];
        m_jobAdded.wait_until(guard, due ? *due : idleUntil);
        --m_idleThreads[level];
        waited = true;
    }
    --m_threads[level];
    m_jobEnded.notify_all();
}

} // namespace tilebeat
