#pragma once

// A private JACK server for a test: `jackd` with the dummy driver, which keeps real time without a sound
// card, under a server name of its own. Starting it makes it this process's default server
// (JACK_DEFAULT_SERVER). Stopping ends it by its PID.
//
// JACK registers at most eight servers on a machine and never frees the entry of a server that was
// killed, except for a new server of the same name. So the tests of every process on the machine share
// six server names, each held through a lock file for the life of one JackServer, and a test waits
// for a free one. Servers start one after another, as two starting at the same instant can make
// clients wait for seconds.

#include <string>
#include <sys/types.h>

namespace tilebeat {

class JackServer {
public:
    // Normal: the server's and its clients' process threads run as any other thread. RealTime: at
    // SCHED_FIFO, as a user's server runs them, so that a busy machine does not make them miss small
    // periods (at normal priority where the system refuses it).
    enum class Priority { Normal, RealTime };

    // Starts the server and returns once clients can connect to it.
    explicit JackServer(
        unsigned periodFrames = 1024, unsigned sampleRate = 44100, Priority = Priority::Normal);
    ~JackServer();

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Ends the server and waits for it to exit.
    void stop();
    // Starts it again under the same name, after `stop`.
    void start();
    // Stops it and starts it again under the same name, at another rate.
    void restartAt(unsigned sampleRate);

    const std::string& name() const { return m_name; }
    bool isRunning() const { return m_pid > 0; }

private:
    // Starts jackd and waits until it accepts clients; false when it gave up.
    bool launch();

    int m_nameLock = -1;
    std::string m_name;
    unsigned m_periodFrames;
    unsigned m_sampleRate;
    Priority m_priority;
    pid_t m_pid = 0;
};

} // namespace tilebeat
