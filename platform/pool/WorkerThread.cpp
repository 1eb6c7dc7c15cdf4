#include "platform/pool/WorkerThread.h"

#include "platform/core/ThreadName.h"

#include <ctime>

namespace tilebeat {

namespace {

// How long the thread sleeps when nothing wakes it: no cycle comes while the output is stopped.
constexpr long idleNanoseconds = 5'000'000;

} // namespace

WorkerThread::WorkerThread(const char* name, std::function<void()> task)
    : m_task(std::move(task))
{
    sem_init(&m_wakeUps, 0, 0);
    m_thread = std::thread([this, name] {
        nameThisThread(name);
        run();
    });
}

WorkerThread::~WorkerThread()
{
    m_stopping.store(true, std::memory_order_release);
    wake();
    m_thread.join();
    sem_destroy(&m_wakeUps);
}

void WorkerThread::wake() noexcept
{
    // A semaphore post is safe even in a signal handler: it neither blocks nor allocates.
    sem_post(&m_wakeUps);
}

void WorkerThread::run()
{
    while (!m_stopping.load(std::memory_order_acquire)) {
        timespec deadline {};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += idleNanoseconds;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1'000'000'000;
        }
        sem_timedwait(&m_wakeUps, &deadline);
        // Wake-ups that piled up while the task ran are one wake-up.
        while (sem_trywait(&m_wakeUps) == 0) { }
        m_task();
    }
}

} // namespace tilebeat
