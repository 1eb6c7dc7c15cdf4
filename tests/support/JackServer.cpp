/*
 * Claims one of six server names by locking its file, forks jackd under that name and probes it
 * with a short-lived client until it answers. The constructor takes the name and calls start,
 * which repeats launch under a lock shared by the machine's test processes. Stopping ends the
 * process but keeps the name, so that start and restartAt can use it again; the destructor gives
 * it up.
 */
#include "tests/support/JackServer.h"

#include "platform/jack/JackLibrary.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tilebeat {

namespace {

bool acceptsClients(const std::string& serverName)
{
    jack_client_t* client = openJackClient("tilebeat-test-probe", serverName.c_str());
    if (!client)
        return false;
    closeJackClient(client);
    return true;
}

constexpr int serverNames = 6;
constexpr auto longestWait = std::chrono::seconds(60);

// Close-on-exec matters here: a flock belongs to the open file, so a jackd that inherited the
// descriptor would keep the lock after this process closed its own.
int openLockFile(const std::string& path)
{
    return ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
}

// Held while a server starts, across every test process of the machine. A process that holds it for
// long has hung: after a few seconds the server starts without it.
class StartLock {
public:
    StartLock()
        : m_descriptor(openLockFile("/tmp/tilebeat-jackd-start.lock"))
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Asks without blocking, since a plain flock would wait without end for a holder that
        // hangs. When the file cannot be opened, the loop is skipped and the server starts without
        // the lock.
        while (m_descriptor >= 0 && flock(m_descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~StartLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int m_descriptor;
};

} // namespace

JackServer::JackServer(unsigned periodFrames, unsigned sampleRate, Priority priority)
    : m_periodFrames(periodFrames)
    , m_sampleRate(sampleRate)
    , m_priority(priority)
{
    auto deadline = std::chrono::steady_clock::now() + longestWait;
    while (m_nameLock < 0) {
        for (int number = 0; number < serverNames && m_nameLock < 0; ++number) {
            auto name = "tilebeat-test-" + std::to_string(number);
            int lock = openLockFile("/tmp/" + name + ".lock");
            // Two opens of one file compete for its flock even within a process, so two
            // JackServers in one test get different names.
            if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
                if (lock >= 0)
                    ::close(lock);
                continue;
            }
            // A server that outlived the test that started it holds the name: leave it alone.
            if (acceptsClients(name)) {
                ::close(lock);
                continue;
            }
            m_nameLock = lock;
            m_name = name;
        }
        if (m_nameLock >= 0)
            break;
        // Checked after a pass over all six names, so each is tried at least once.
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("no JACK server name came free");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    start();
}

JackServer::~JackServer()
{
    // The server must be gone before the name is released, or another process could take the name
    // while jackd still answers to it.
    stop();
    ::close(m_nameLock);
}

void JackServer::start()
{
    if (m_pid > 0)
        return;
    // Held until this function returns, which includes the wait in launch for the server to accept
    // clients.
    StartLock lock;
    // Another machine's worth of tests may hold every registry entry for a while: try again until then.
    auto deadline = std::chrono::steady_clock::now() + longestWait;
    // A failed launch has reaped its child and set m_pid back to 0, so each try starts afresh. One
    // try can take 10 seconds or more, so the whole may run somewhat past the 60.
    while (!launch()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("jackd " + m_name + " did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
}

void JackServer::restartAt(unsigned sampleRate)
{
    stop();
    m_sampleRate = sampleRate;
    start();
}

bool JackServer::launch()
{
    std::vector<std::string> arguments { "jackd", "-n", m_name,
        m_priority == Priority::RealTime ? "-R" : "-r", "-d", "dummy", "-r", std::to_string(m_sampleRate),
        "-p", std::to_string(m_periodFrames) };
    // These pointers lead into the strings of `arguments`, which must not change or move before
    // the exec.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Made before the fork: the child of a threaded process may only call async-signal-safe functions.
    std::vector<std::string> environment { "JACK_NO_AUDIO_RESERVATION=1" };
    for (char** variable = environ; *variable; ++variable)
        environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("cannot fork jackd");
    if (m_pid == 0) {
        // The server ends with the test, even when the test is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int devnull = ::open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execvpe("jackd", argv.data(), envp.data());
        // Reached when the exec fails. _exit skips the exit handlers and stdio buffers copied from
        // the test, which exit would run and flush a second time.
        _exit(127);
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!acceptsClients(m_name)) {
        // Notices a jackd that ended by itself, for instance because it could not start, without
        // waiting out the 10 seconds. That call has also reaped it, so the branch below must not
        // signal the PID, which the system may have given to another process.
        bool exited = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        if (exited || std::chrono::steady_clock::now() > deadline) {
            if (!exited) {
                kill(m_pid, SIGTERM);
                waitpid(m_pid, nullptr, 0);
            }
            m_pid = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void JackServer::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // With WNOHANG, waitpid gives 0 while jackd runs and its PID once it has ended. After 5
    // seconds SIGKILL follows, which a process cannot ignore, so the blocking wait after it
    // returns.
    while (waitpid(m_pid, nullptr, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = 0;
}

} // namespace tilebeat
