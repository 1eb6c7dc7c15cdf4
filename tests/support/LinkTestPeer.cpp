/*
 * Forks the peer program with a pipe to its standard input and another from its standard output,
 * then talks to it in turns: one request line, one answer line. Every public call goes through
 * ask, which leaves the text after an answer in m_pending for the next one. If the pipes cannot be
 * made, ask returns empty answers.
 */
#include "tests/support/LinkTestPeer.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tilebeat {

LinkTestPeer::LinkTestPeer(const LinkNetwork& network, double beatsPerMinute, LinkNetwork::Side side)
{
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0)
        return;
    auto commandLine = network.commandIn(side, TILEBEAT_LINK_TEST_PEER " " + std::to_string(beatsPerMinute));
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(requests[0], STDIN_FILENO);
        dup2(answers[1], STDOUT_FILENO);
        // The shell's exec replaces it with the command, so m_pid is not a shell waiting in
        // between.
        execl("/bin/sh", "sh", "-c", ("exec " + commandLine).c_str(), nullptr);
        _exit(127);
    }
    // The child's ends are closed here; with the write end of `answers` still open, read would not
    // report the end when the peer exits.
    close(requests[0]);
    close(answers[1]);
    m_requests = requests[1];
    m_answers = answers[0];
    // The peer says when Link is on.
    ask("ready");
}

LinkTestPeer::~LinkTestPeer()
{
    leave();
}

std::string LinkTestPeer::ask(const std::string& request)
{
    if (m_requests < 0)
        return {};
    auto line = request + "\n";
    if (write(m_requests, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return {};
    for (;;) {
        // A read may bring part of a line: with "2 120" pending and " 1\n" arriving, the answer is
        // "2 120 1" and nothing stays pending.
        if (auto end = m_pending.find('\n'); end != std::string::npos) {
            auto answer = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return answer;
        }
        pollfd readable { m_answers, POLLIN, 0 };
        char buffer[256];
        if (poll(&readable, 1, 5000) <= 0)
            return {};
        auto count = read(m_answers, buffer, sizeof buffer);
        if (count <= 0)
            return {};
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
}

LinkTestPeer::Status LinkTestPeer::status()
{
    std::istringstream answer(ask("status"));
    Status status;
    // After an empty answer the fields stay at 0 peers, tempo 0 and not playing.
    answer >> status.peers >> status.tempo >> status.playing;
    return status;
}

void LinkTestPeer::setTempo(double beatsPerMinute)
{
    ask("tempo " + std::to_string(beatsPerMinute));
}

void LinkTestPeer::setPlaying(bool playing)
{
    ask(playing ? "play" : "stop");
}

double LinkTestPeer::beatAt(std::int64_t hostMicros)
{
    return std::stod("0" + ask("beat " + std::to_string(hostMicros)));
}

void LinkTestPeer::leave()
{
    if (m_pid <= 0)
        return;
    ask("quit");
    close(m_requests);
    close(m_answers);
    m_requests = m_answers = -1;
    int status = 0;
    // Gives the peer 300 times 10 ms, about 3 seconds, to leave by itself. Once this loop has
    // reaped it, the next waitpid fails with -1 instead of 0, and no kill follows.
    for (int tries = 0; tries < 300 && waitpid(m_pid, &status, WNOHANG) == 0; ++tries)
        usleep(10'000);
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    m_pid = 0;
}

} // namespace tilebeat
