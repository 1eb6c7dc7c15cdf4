/*
 * Starts one of two kinds of server, which then runs until this object is destroyed.
 */
#include "tests/support/JackClientsServer.h"

#include "tests/support/RunCommand.h"

#include <cstdlib>

namespace tilebeat {

bool JackClientsServer::start(
    bool onPipeWiresJackLayer, unsigned jackdPeriodFrames, JackServer::Priority jackdPriority)
{
    if (!onPipeWiresJackLayer) {
        m_jackd.emplace(jackdPeriodFrames, 44100, jackdPriority);
        return true;
    }
    if (!runsOnPipeWiresJackLayer())
        return false;
    m_pipeWire.emplace();
    // A JackServer started earlier in this process leaves its name here, and clients would look
    // for it.
    unsetenv("JACK_DEFAULT_SERVER");
    runCommand("pw-metadata -n settings 0 clock.force-quantum 256");
    return true;
}

} // namespace tilebeat
