#include "tests/support/DBusDaemon.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tilebeat {

DBusDaemon::DBusDaemon()
{
    int addressPipe[2];
    if (pipe(addressPipe) != 0)
        throw std::runtime_error("cannot make a pipe for dbus-daemon");
    auto printAddress = "--print-address=" + std::to_string(addressPipe[1]);
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("cannot start dbus-daemon");
    if (m_pid == 0) {
        // The daemon must not outlive a test that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(addressPipe[0]);
        // It warns that it cannot raise its file limit without privileges, which is of no matter here.
        int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, STDERR_FILENO);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
            "--address=unix:tmpdir=/tmp", printAddress.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(addressPipe[1]);
    // The daemon prints its address once it listens.
    char character = 0;
    while (read(addressPipe[0], &character, 1) == 1 && character != '\n')
        m_address += character;
    close(addressPipe[0]);
    if (m_address.empty()) {
        stop();
        throw std::runtime_error("dbus-daemon did not start");
    }
}

DBusDaemon::~DBusDaemon()
{
    stop();
}

void DBusDaemon::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
}

} // namespace tilebeat
