#pragma once

#include "platform/pool/WorkerPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tilebeat {

// Decoding work that whoever needs its result first does: a thread of the worker pool, or the thread that
// asks for the result before any worker has taken the work up, so that it never waits behind the rest of
// the pool's decoding.
template<typename Result> class DecodeJob {
public:
    static std::shared_ptr<DecodeJob> start(std::function<Result()> work)
    {
        auto job = deferred(std::move(work));
        WorkerPool::shared().add({ Work::Decode, [job] { job->run(); } });
        return job;
    }

    // Work that is not queued: done by the first thread that asks for its result.
    static std::shared_ptr<DecodeJob> deferred(std::function<Result()> work)
    {
        return std::shared_ptr<DecodeJob>(new DecodeJob(std::move(work)));
    }

    // Work that was done before it was asked for: its result is there at once.
    static std::shared_ptr<DecodeJob> finished(Result result)
    {
        auto job = deferred(nullptr);
        job->m_result.emplace(std::move(result));
        job->m_taken.store(true, std::memory_order_relaxed);
        job->m_done.store(true, std::memory_order_release);
        return job;
    }

    // Works the result out on this thread, or waits for it while doing other queued work.
    const Result& result()
    {
        run();
        while (!m_done.load(std::memory_order_acquire) && WorkerPool::shared().runNewest(Work::Decode)) { }
        m_done.wait(false, std::memory_order_acquire);
        return *m_result;
    }

    // Never waits: the result once it is there, else null.
    const Result* resultIfDone() const
    {
        return m_done.load(std::memory_order_acquire) ? &*m_result : nullptr;
    }

private:
    explicit DecodeJob(std::function<Result()> work)
        : m_work(std::move(work))
    {
    }

    void run()
    {
        if (m_taken.exchange(true, std::memory_order_acq_rel))
            return;
        m_result.emplace(m_work());
        m_work = nullptr;
        m_done.store(true, std::memory_order_release);
        m_done.notify_all();
    }

    std::function<Result()> m_work;
    std::atomic<bool> m_taken = false;
    std::atomic<bool> m_done = false;
    std::optional<Result> m_result;
};

} // namespace tilebeat
