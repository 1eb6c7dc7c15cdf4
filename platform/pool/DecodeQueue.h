#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tilebeat {

// Runs decoding work on one thread per core but one, so that a bank of loops decodes in parallel while
// the thread that opens the files and hands them over keeps a core. The threads start with the first
// task and end with the queue.
class DecodeQueue {
public:
    static DecodeQueue& the();

    DecodeQueue() = default;
    ~DecodeQueue();
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    void add(std::function<void()> task);
    // Runs the task added last on the calling thread, if one is waiting: a thread that waits for one
    // result works meanwhile on what the workers would come to last. False when no task waits.
    bool runNewest();
    // How many tasks run at once.
    static unsigned threadCount();

private:
    void work();

    std::mutex m_lock;
    std::condition_variable m_taskAdded;
    std::deque<std::function<void()>> m_tasks;
    std::once_flag m_threadsStarted;
    std::vector<std::thread> m_threads;
    bool m_ending = false;
};

} // namespace tilebeat
