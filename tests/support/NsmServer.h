#pragma once

// A session manager's side of NSM for a test, over OSC on UDP on 127.0.0.1: it answers a client's
// announcement and opens the session it is given, records every message the client sends, and sends
// the client what the test asks. Ends its thread with the object. liblo writes and reads its
// messages, as it does the client's.

#include "platform/nsm/OscMessage.h"

#include <mutex>
#include <netinet/in.h>
#include <thread>

namespace tilebeat {

class NsmServer {
public:
    // After an announcement, the server opens the session at `pathPrefix` with `clientId`.
    NsmServer(std::string pathPrefix, std::string clientId);
    ~NsmServer();

    NsmServer(const NsmServer&) = delete;
    NsmServer& operator=(const NsmServer&) = delete;

    // For NSM_URL.
    std::string url() const;
    // To the client that announced itself last.
    void send(const std::string& path, const std::vector<OscArgument>& arguments = {});
    // Any bytes, as one datagram.
    void sendDatagram(const std::string& datagram);
    // Waits a few seconds for the client's `count`-th message to `path` since the server started.
    std::optional<OscMessage> waitFor(const std::string& path, std::size_t count = 1);
    // The paths of every message received, in order.
    std::vector<std::string> paths();

private:
    void receive();

    std::string m_pathPrefix;
    std::string m_clientId;
    int m_socket = -1;
    std::uint16_t m_port = 0;
    std::mutex m_lock;
    sockaddr_in m_client {};
    std::vector<OscMessage> m_received;
    std::thread m_receiver;
};

} // namespace tilebeat
