#include "tests/support/TransportMaster.h"

#include "tests/support/RunCommand.h"

#include <stdexcept>

namespace tilebeat {

TransportMaster::TransportMaster(double beatsPerMinute)
{
    // The bound ends a program that a test left behind, and its input's end ends it with the test.
    m_input = popen(("exec timeout -k 1 300 jack_transport >/dev/null 2>&1"), "w");
    if (!m_input)
        throw std::runtime_error("cannot run jack_transport");
    send("master");
    send("tempo " + std::to_string(beatsPerMinute));
}

TransportMaster::~TransportMaster()
{
    quit();
}

void TransportMaster::send(const std::string& command)
{
    if (!m_input)
        return;
    std::fputs((command + "\n").c_str(), m_input);
    std::fflush(m_input);
}

void TransportMaster::quit()
{
    if (!m_input)
        return;
    send("exit");
    pclose(m_input);
    m_input = nullptr;
}

} // namespace tilebeat
