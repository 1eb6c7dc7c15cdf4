/*
 * Carries a signal from its handler to the event loop through a pipe. The handler writes one byte
 * to the write end, a socket notifier sees the read end become readable, and the callback runs
 * once for each byte drained. The constructor builds the pipe, the notifier and the handlers
 * before it unblocks the signals that holdUntilHandled blocked.
 */
#include "platform/qt/application/TerminationSignals.h"

#include "platform/core/FatalError.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace tilebeat {

namespace {

constexpr std::array handledSignals { SIGINT, SIGTERM, SIGHUP };

sigset_t handledSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : handledSignals)
        sigaddset(&set, signalNumber);
    return set;
}

} // namespace

void TerminationSignals::holdUntilHandled()
{
    auto set = handledSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : m_onSignal(std::move(onSignal))
{
    std::array<int, 2> ends {};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        fatalError("cannot make the pipe for termination signals");
    m_readEnd = ends[0];
    s_writeEnd = ends[1];

    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Drains the pipe; its ends do not block, so the read that finds it empty fails and ends
        // the loop instead of stalling the event loop.
        while (read(m_readEnd, &byte, 1) == 1)
            m_onSignal();
    });

    struct sigaction action { };
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        sigaction(signalNumber, &action, nullptr);
    // Comes last: a held signal is delivered as soon as it is unblocked, and needs the handler and
    // the pipe in place.
    auto set = handledSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // Default actions return before the pipe closes, so the handler cannot write to a closed
    // descriptor.
    for (int signalNumber : handledSignals)
        std::signal(signalNumber, SIG_DFL);
    close(s_writeEnd);
    close(m_readEnd);
    s_writeEnd = -1;
}

void TerminationSignals::handleSignal(int)
{
    // The write may change errno, which the interrupted code may be about to read.
    int savedError = errno;
    char byte = 1;
    // A full pipe already holds a quit that has not been handled yet: dropping this one loses nothing.
    [[maybe_unused]] auto written = write(s_writeEnd, &byte, 1);
    errno = savedError;
}

} // namespace tilebeat
