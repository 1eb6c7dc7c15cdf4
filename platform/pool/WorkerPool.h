#pragma once

#include "platform/core/ProcessWide.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace tilebeat {

// What a job of the pool is for, the most urgent first: a free thread takes the job of the most urgent
// work that waits.
enum class Work {
    // A loop's file decoded or converted, a stretch stream made: what a load or a play waits for.
    Decode,
    // The first frames of a loop stretched at its rate, for the next tap. It runs at the lowest
    // priority, as copies do: what sounds now is stretched by the engine's own thread.
    Heads,
    // A loop's tile drawn from its sound.
    Tiles,
    // A loop's tempo found by listening to it, which takes longer than drawing its tile. It runs at the
    // lowest priority, as copies do, so that it takes no core from the loading and the tiles beside it.
    Tempi,
    // A loop's whole play stretched ahead: it only saves work later.
    Copies,
};

// The threads that work in the background for the engine. A job is added with its work, and runs on a
// thread named for that work ("tb-decode", "tb-heads", "tb-tiles", "tb-tempi", "tb-copies"). Threads are
// made as jobs come, up to a bound, and end once they have had nothing to do for a while: an idle tilebeat
// keeps none.
//
// Heads, tempi and copies, which nothing on show waits for, run on threads of their own at the lowest
// priority, idle (SCHED_IDLE): they take only what the machine's cores have left, so they never take a
// core from what plays now, from what the window shows or from another program. Linux lets a thread
// lower its priority but not raise it again, so these threads are bounded apart: decoding always has the
// whole bound.
class WorkerPool : public ProcessWide<WorkerPool, Instance::MadeOnFirstUse> {
public:
    using Clock = std::chrono::steady_clock;

    struct Job {
        Work work = Work::Decode;
        std::function<void()> run;
        // Whose job it is, for `cancel`; null for a job that needs no one.
        const void* owner = nullptr;
        // Not started before then.
        Clock::time_point notBefore {};
    };

    // One thread per core but one, so that a bank of loops decodes in parallel while the thread that
    // opens the files and hands them over keeps a core.
    static unsigned defaultThreadCount();

    explicit WorkerPool(
        unsigned maxThreads = defaultThreadCount(), Clock::duration idleTime = std::chrono::seconds(5));
    // Drops the jobs not begun, and waits for the threads to end.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void add(Job);
    // Runs the newest job of `work` that is due on the calling thread, if one waits: a thread that waits
    // for one result works meanwhile on what the threads would come to last. False when none waits.
    bool runNewest(Work);
    // Drops `owner`'s jobs that have not begun, and returns once those under way have ended. Not from one
    // of them.
    void cancel(const void* owner);

    // How many threads there are at most at each priority.
    unsigned maxThreads() const { return m_maxThreads; }
    // The threads alive now.
    unsigned threadCount() const;

private:
    // Heads and copies run on threads of their own, at the lowest priority; all other work shares the
    // others.
    enum class Priority {
        Normal,
        Lowest,
    };
    static Priority priorityOf(Work work)
    {
        return work == Work::Heads || work == Work::Tempi || work == Work::Copies ? Priority::Lowest
                                                                                  : Priority::Normal;
    }

    // A thread's life: made for a job of `firstWork`, it takes jobs at that work's priority until it has
    // been idle for the idle time.
    void serve(Work firstWork);
    // Under the lock: the index of the job a thread at `priority` takes now, or none.
    std::optional<std::size_t> nextJob(Priority) const;
    // Under the lock: whether a thread is to be made at `priority` for the jobs there, counted as made if so.
    bool takeNewThread(Priority);
    // Under the lock: the earliest time a job a thread at `priority` may take becomes due.
    std::optional<Clock::time_point> nextDue(Priority) const;

    const unsigned m_maxThreads;
    const Clock::duration m_idleTime;
    mutable std::mutex m_lock;
    std::condition_variable m_jobAdded;
    std::condition_variable m_jobEnded;
    std::deque<Job> m_jobs;
    std::vector<const void*> m_runningOwners;
    // Threads alive, and those among them that wait for a job, at each priority.
    std::array<unsigned, 2> m_threads {};
    std::array<unsigned, 2> m_idleThreads {};
    bool m_ending = false;
};

} // namespace tilebeat
