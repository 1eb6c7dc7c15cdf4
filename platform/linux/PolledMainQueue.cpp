/*
 * Keeps tasks with their due times under one lock and runs them on the thread that drains the
 * queue, so a task waits for its delay and then for the next drain.
 */
#include "platform/linux/PolledMainQueue.h"

#include <algorithm>

namespace tilebeat {

void PolledMainQueue::async(std::function<void()> task)
{
    asyncAfter(std::chrono::milliseconds(0), std::move(task));
}

void PolledMainQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> task)
{
    std::lock_guard guard(m_lock);
    m_tasks.push_back({ std::chrono::steady_clock::now() + delay, std::move(task) });
}

std::size_t PolledMainQueue::runPendingTasks()
{
    std::deque<Task> due;
    {
        std::lock_guard guard(m_lock);
        auto now = std::chrono::steady_clock::now();
        // The stable partition keeps both groups in the order they were queued: due tasks run in
        // that order, not by due time.
        auto later = std::stable_partition(
            m_tasks.begin(), m_tasks.end(), [now](const Task& task) { return task.due <= now; });
        due.assign(std::make_move_iterator(m_tasks.begin()), std::make_move_iterator(later));
        m_tasks.erase(m_tasks.begin(), later);
    }
    // The lock is released by now, so a task can queue more work without deadlock; that work waits
    // for the next call.
    for (auto& task : due)
        task.work();
    return due.size();
}

} // namespace tilebeat
