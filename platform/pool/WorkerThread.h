#pragma once

#include <atomic>
#include <functional>
#include <semaphore.h>
#include <thread>

namespace tilebeat {

// A thread of the engine's own that does what the audio thread may not: it runs its task each time it
// is woken, and at least every few milliseconds. The audio thread wakes it after every cycle; waking
// never allocates, locks or waits.
class WorkerThread {
public:
    // `name` is the thread's, for what its task does.
    WorkerThread(const char* name, std::function<void()> task);
    // Returns once the task has run for the last time.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Any thread.
    void wake() noexcept;

private:
    void run();

    std::function<void()> m_task;
    sem_t m_wakeUps;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

} // namespace tilebeat
