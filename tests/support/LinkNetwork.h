#pragma once

// Two network namespaces of their own joined by a veth pair, with addresses of a private range inside
// them only, for Link peers that find each other and reach nothing else. Needs root; made at
// construction and removed at destruction.

#include <string>

namespace tilebeat {

class LinkNetwork {
public:
    enum class Side { Ours, Peers };

    LinkNetwork();
    // Leaves the namespace it entered, then removes both.
    ~LinkNetwork();

    LinkNetwork(const LinkNetwork&) = delete;
    LinkNetwork& operator=(const LinkNetwork&) = delete;

    // Only root may make namespaces; the reason to skip otherwise.
    static bool canBeMade();
    // Whether both namespaces and their link are up.
    bool isMade() const { return m_made; }

    // Moves the calling thread, and the threads it starts from now on, into our side's namespace.
    void enterOurSide();
    // Takes the link between the two sides down (the network goes away) or up again.
    void setLinkUp(bool up);
    // A command line that runs `program` inside the side's namespace.
    std::string commandIn(Side, const std::string& program) const;

private:
    std::string m_ours;
    std::string m_peers;
    std::string m_peersInterface;
    bool m_made = false;
    int m_originalNamespace = -1;
};

} // namespace tilebeat
