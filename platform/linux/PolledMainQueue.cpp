/*
 * Tasks are queued under the lock and swapped out as one batch, which runs without it, so a task
 * may itself call `async`; what it queues waits for the next run.
 */
#include "platform/linux/PolledMainQueue.h"

namespace tilebeat {

void PolledMainQueue::async(std::function<void()> task)
{
    std::lock_guard guard(m_lock);
    m_tasks.push_back(std::move(task));
}

void PolledMainQueue::runPendingTasks()
{
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard guard(m_lock);
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks)
        task();
}

} // namespace tilebeat
