#include "tests/support/JackServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <jack/jack.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tilebeat {

namespace {

void ignoreMessage(const char*)
{
}

bool acceptsClients(const std::string& serverName)
{
    jack_status_t status {};
    auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_client_t* client = jack_client_open("tilebeat-probe", options, &status, serverName.c_str());
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

// Held while a server starts, across every test process of the machine.
class StartLock {
public:
    StartLock()
        : m_descriptor(::open("/tmp/tilebeat-jackd-start.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666))
    {
        if (m_descriptor >= 0)
            flock(m_descriptor, LOCK_EX);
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

JackServer::JackServer(unsigned periodFrames, unsigned sampleRate)
    : m_periodFrames(periodFrames)
    , m_sampleRate(sampleRate)
{
    static int serversMade = 0;
    m_name = "tilebeat-test-" + std::to_string(getpid()) + "-" + std::to_string(++serversMade);
    jack_set_error_function(ignoreMessage);
    jack_set_info_function(ignoreMessage);
    start();
}

JackServer::~JackServer()
{
    stop();
}

void JackServer::start()
{
    if (m_pid > 0)
        return;
    StartLock lock;
    std::vector<std::string> arguments { "jackd", "-n", m_name, "-r", "-d", "dummy", "-r",
        std::to_string(m_sampleRate), "-p", std::to_string(m_periodFrames) };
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
        int devnull = ::open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execvpe("jackd", argv.data(), envp.data());
        _exit(127);
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!acceptsClients(m_name)) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
            throw std::runtime_error("jackd " + m_name + " did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
}

void JackServer::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
