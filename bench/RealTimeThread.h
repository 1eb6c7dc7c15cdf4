#pragma once

#include <pthread.h>
#include <sched.h>

namespace tilebeat {

// While it lives, the calling thread runs at real-time priority, as a sound server runs the thread that
// pulls the audio graph (jackd and PipeWire both use SCHED_FIFO). Without it, a busy machine's other
// threads, the engine's own worker among them, may take the core in the middle of a pull.
class RealTimeThread {
public:
    RealTimeThread()
    {
        pthread_getschedparam(pthread_self(), &m_oldPolicy, &m_oldParameters);
        sched_param parameters {};
        parameters.sched_priority = priority;
        m_raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
    }
    ~RealTimeThread()
    {
        if (m_raised)
            pthread_setschedparam(pthread_self(), m_oldPolicy, &m_oldParameters);
    }
    RealTimeThread(const RealTimeThread&) = delete;
    RealTimeThread& operator=(const RealTimeThread&) = delete;

    // False where the system refuses real-time scheduling (no RLIMIT_RTPRIO, no CAP_SYS_NICE).
    bool raised() const { return m_raised; }

    // Any real-time priority comes before every thread of normal priority.
    static constexpr int priority = 10;

private:
    int m_oldPolicy = SCHED_OTHER;
    sched_param m_oldParameters {};
    bool m_raised = false;
};

} // namespace tilebeat
