/*
 * Runs tasks on background threads that the first add creates and the destructor joins. The deque
 * and the ending flag are shared under one lock, and idle threads sleep on the condition variable.
 */
#include "platform/audio/DecodeQueue.h"

namespace tilebeat {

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
    // The count may be reported as 0 when unknown, which still gives 1 thread; 8 gives 7.
    return std::max(2u, std::thread::hardware_concurrency()) - 1;
}

void DecodeQueue::add(std::function<void()> task)
{
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
        if (m_threads.empty()) {
            for (unsigned count = threadCount(); count > 0; --count)
                m_threads.emplace_back([this] { work(); });
        }
    }
    m_taskAdded.notify_one();
}

void DecodeQueue::work()
{
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock guard(m_lock);
            m_taskAdded.wait(guard, [this] { return m_ending || !m_tasks.empty(); });
            // Tasks left at the end are still run, as a thread returns only once the deque is
            // empty.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace tilebeat
