#include "platform/pool/DecodeQueue.h"

#include <malloc.h>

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

} // namespace

DecodeQueue& DecodeQueue::the()
{
    static DecodeQueue queue;
    return queue;
}

DecodeQueue::~DecodeQueue()
{
    {
        std::lock_guard guard(m_lock);
        m_ending = true;
    }
    m_taskAdded.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

unsigned DecodeQueue::threadCount()
{
    return std::max(2u, std::thread::hardware_concurrency()) - 1;
}

void DecodeQueue::add(std::function<void()> task)
{
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_taskAdded.notify_one();
    // Outside the lock, so that the first thread made starts on the task while the others are made.
    std::call_once(m_threadsStarted, [this] {
        for (unsigned count = threadCount(); count > 0; --count)
            m_threads.emplace_back([this] { work(); });
    });
}

bool DecodeQueue::runNewest()
{
    std::function<void()> task;
    {
        std::lock_guard guard(m_lock);
        if (m_tasks.empty())
            return false;
        task = std::move(m_tasks.back());
        m_tasks.pop_back();
    }
    task();
    return true;
}

void DecodeQueue::work()
{
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock guard(m_lock);
            m_taskAdded.wait(guard, [this] { return m_ending || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace tilebeat
