/*
 * Runs a chain of `ip` commands to make two namespaces and the veth pair between them, and keeps
 * their names for the later calls. A thread's namespace is its own, so the thread that calls
 * enterOurSide should also destroy the object, which moves it back.
 */
#include "tests/support/LinkNetwork.h"

#include "tests/support/RunCommand.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace tilebeat {

namespace {

bool run(const std::string& commandLine)
{
    return runCommand(commandLine + " 2>&1").status == 0;
}

} // namespace

LinkNetwork::LinkNetwork()
{
    // Named after the test process, so that runs side by side do not meet; an interface name holds at
    // most 15 characters.
    auto id = std::to_string(getpid());
    m_ours = "tb-link-" + id + "-a";
    m_peers = "tb-link-" + id + "-b";
    // A PID of 4194304 gives "tblb4194304", 11 characters.
    m_peersInterface = "tblb" + id;
    auto oursInterface = "tbla" + id;
    // The chain ends at the first command that fails and leaves m_made false; the destructor still
    // tries to delete both namespaces.
    m_made = run("ip netns add " + m_ours) && run("ip netns add " + m_peers)
        && run("ip link add " + oursInterface + " netns " + m_ours + " type veth peer name "
            + m_peersInterface + " netns " + m_peers)
        && run("ip -n " + m_ours + " addr add 10.213.77.1/24 dev " + oursInterface)
        && run("ip -n " + m_peers + " addr add 10.213.77.2/24 dev " + m_peersInterface)
        && run("ip -n " + m_ours + " link set lo up") && run("ip -n " + m_peers + " link set lo up")
        && run("ip -n " + m_ours + " link set " + oursInterface + " up")
        && run("ip -n " + m_peers + " link set " + m_peersInterface + " up");
}

LinkNetwork::~LinkNetwork()
{
    // Left before the removal, as a namespace outlives its name while a thread is in it.
    if (m_originalNamespace >= 0) {
        setns(m_originalNamespace, CLONE_NEWNET);
        close(m_originalNamespace);
    }
    // Removing a namespace removes the veth end inside it, and so the pair.
    run("ip netns del " + m_ours);
    run("ip netns del " + m_peers);
}

bool LinkNetwork::canBeMade()
{
    return geteuid() == 0;
}

void LinkNetwork::enterOurSide()
{
    // Kept from the first call only, or a second call would record our side as the original.
    if (m_originalNamespace < 0)
        m_originalNamespace = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int ours = open(("/run/netns/" + m_ours).c_str(), O_RDONLY | O_CLOEXEC);
    if (ours < 0)
        return;
    setns(ours, CLONE_NEWNET);
    close(ours);
}

void LinkNetwork::setLinkUp(bool up)
{
    // Taking the peers' end down also takes the carrier from ours, whose interface stays
    // configured.
    run("ip -n " + m_peers + " link set " + m_peersInterface + (up ? " up" : " down"));
}

std::string LinkNetwork::commandIn(Side side, const std::string& program) const
{
    return "ip netns exec " + (side == Side::Ours ? m_ours : m_peers) + " " + program;
}

} // namespace tilebeat
