#pragma once

// A Link peer in one side of a `LinkNetwork` (the peers' unless told): the program link-test-peer,
// asked one line at a time over a pipe. Start and stop are shared; its bar has 4 beats. Ended (leaving the
// session) at destruction or by `leave`.

#include "tests/support/LinkNetwork.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tilebeat {

class LinkTestPeer {
public:
    LinkTestPeer(const LinkNetwork&, double beatsPerMinute, LinkNetwork::Side = LinkNetwork::Side::Peers);
    ~LinkTestPeer();

    LinkTestPeer(const LinkTestPeer&) = delete;
    LinkTestPeer& operator=(const LinkTestPeer&) = delete;

    struct Status {
        int peers = 0;
        double tempo = 0;
        bool playing = false;
    };
    Status status();
    void setTempo(double beatsPerMinute);
    void setPlaying(bool playing);
    // The peer's beat at a host time on Link's clock.
    double beatAt(std::int64_t hostMicros);
    // Quits, saying goodbye to the session as a peer does.
    void leave();

private:
    // The answer line; empty when the peer does not answer within a few seconds.
    std::string ask(const std::string& request);

    pid_t m_pid = 0;
    int m_requests = -1;
    int m_answers = -1;
    std::string m_pending;
};

} // namespace tilebeat
