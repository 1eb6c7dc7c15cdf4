/*
 * Starts a program with fork and exec and follows it by polling waitpid. isRunning reaps the
 * program when it has ended and keeps its exit status; from then on no method signals the PID,
 * which the system may have given to another process. stop and the destructor ask isRunning first
 * for that reason, and stop ends in the same timed loop as wait.
 */
#include "tests/support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tilebeat {

namespace {

constexpr auto longestWait = std::chrono::seconds(10);

// The pointers lead into `texts`, which must stay alive and unchanged until exec has used them.
// The null at the end marks the end of the list for exec.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
    const std::vector<std::string>& environment)
{
    // Made before the fork: the child of a threaded process may only call async-signal-safe functions.
    auto argumentTexts = arguments;
    auto argv = pointersTo(argumentTexts);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) {
        std::string_view entry(*variable);
        // The name keeps its '=', so an added PATH=/x replaces PATH=/bin but leaves PATH_EXTRA=1
        // alone.
        auto name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (auto& added : environment)
            replaced = replaced || added.starts_with(name);
        if (!replaced)
            variables.emplace_back(entry);
    }
    auto envp = pointersTo(variables);
    auto output = outputFile.string();

    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("cannot fork " + arguments.front());
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int devnull = ::open("/dev/null", O_RDONLY);
        int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devnull, STDIN_FILENO);
        dup2(file, STDOUT_FILENO);
        // Both streams share one open file and so one write position; opened twice, they would
        // overwrite each other.
        dup2(file, STDERR_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when exec fails. _exit leaves the exit handlers and unflushed buffers
        // copied from the test process alone.
        _exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (isRunning()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int ChildProcess::stop(int signalNumber)
{
    if (isRunning())
        kill(m_pid, signalNumber);
    return wait();
}

int ChildProcess::wait()
{
    auto deadline = std::chrono::steady_clock::now() + longestWait;
    while (isRunning()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            // Set by hand because the program was reaped just above, so a later waitpid could not
            // supply a status.
            m_exitStatus = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return *m_exitStatus;
}

bool ChildProcess::isRunning()
{
    int status = 0;
    if (!m_exitStatus && waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return !m_exitStatus;
}

} // namespace tilebeat
