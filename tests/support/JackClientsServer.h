#pragma once

// The private server a test's JACK clients connect to: jackd's dummy driver, or a private PipeWire
// session through its JACK layer at 256 frames a cycle.

#include "tests/support/JackServer.h"
#include "tests/support/PipeWireSession.h"

#include <optional>

namespace tilebeat {

class JackClientsServer {
public:
    // PipeWire's layer serves only a process that runs with PipeWire's libjack: false without it.
    bool start(bool onPipeWiresJackLayer, unsigned jackdPeriodFrames,
        JackServer::Priority jackdPriority = JackServer::Priority::Normal);

private:
    std::optional<JackServer> m_jackd;
    std::optional<PipeWireSession> m_pipeWire;
};

} // namespace tilebeat
