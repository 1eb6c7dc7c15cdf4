/*
 * Plays the session manager for one client over a loopback UDP socket. A thread of its own
 * receives datagrams, stores the messages it can decode with their sender's address, and answers
 * an announcement by itself. The test's thread sends to the last stored address and searches the
 * stored messages. `m_lock` guards the address and the messages, which both threads use.
 */
#include "tests/support/NsmServer.h"

#include "tests/support/Eventually.h"

#include <arpa/inet.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tilebeat {

NsmServer::NsmServer(std::string pathPrefix, std::string clientId)
    : m_pathPrefix(std::move(pathPrefix))
    , m_clientId(std::move(clientId))
{
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, which `getsockname` then reads back for
    // `url`.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    // Started last, since the thread uses the socket at once.
    m_receiver = std::thread([this] { receive(); });
}

NsmServer::~NsmServer()
{
    // A socket that is not connected cannot be shut down: a datagram to itself wakes the thread.
    sockaddr_in self {};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    self.sin_port = htons(m_port);
    {
        std::lock_guard guard(m_lock);
        m_client = self;
    }
    send("/test/stop");
    // The thread must have ended before the socket it reads from is closed.
    m_receiver.join();
    close(m_socket);
}

std::string NsmServer::url() const
{
    return "osc.udp://127.0.0.1:" + std::to_string(m_port) + "/";
}

void NsmServer::send(const std::string& path, const std::vector<OscArgument>& arguments)
{
    sendDatagram(encodeOscMessage({ path, arguments }));
}

void NsmServer::sendDatagram(const std::string& datagram)
{
    sockaddr_in client;
    {
        std::lock_guard guard(m_lock);
        client = m_client;
    }
    // Port 0 means that no client has written yet: the datagram is dropped without an error.
    if (client.sin_port != 0)
        sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&client),
            sizeof client);
}

std::optional<OscMessage> NsmServer::waitFor(const std::string& path, std::size_t count)
{
    std::optional<OscMessage> found;
    eventually(
        [&] {
            std::lock_guard guard(m_lock);
            std::size_t seen = 0;
            // Searches from the first message each time, so one that came before the call counts
            // too. With a `count` of 2, the second message to `path` is returned; none is returned
            // if the time runs out.
            for (auto& message : m_received) {
                if (message.path == path && ++seen == count) {
                    found = message;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(20));
    return found;
}

std::vector<std::string> NsmServer::paths()
{
    std::lock_guard guard(m_lock);
    std::vector<std::string> result;
    for (auto& message : m_received)
        result.push_back(message.path);
    return result;
}

void NsmServer::receive()
{
    // Larger than any UDP datagram can be, so none is cut short.
    std::string datagram(65536, '\0');
    while (true) {
        sockaddr_in source {};
        socklen_t length = sizeof source;
        auto size = recvfrom(
            m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&source), &length);
        if (size <= 0)
            continue;
        // The buffer is used again for each datagram, so only the bytes just received are decoded.
        auto message = decodeOscMessage(std::string_view(datagram).substr(0, static_cast<std::size_t>(size)));
        if (!message)
            continue;
        // Returns before storing, so the stop message does not show up in `paths`.
        if (message->path == "/test/stop")
            return;
        {
            // The lock must be released before the replies below: `sendDatagram` takes it again,
            // and a `std::mutex` locked twice by one thread would hang.
            std::lock_guard guard(m_lock);
            m_received.push_back(*message);
            m_client = source;
        }
        if (message->path == "/nsm/server/announce") {
            send("/reply", { "/nsm/server/announce", "Welcome", "tilebeat test server", ":optional-gui:" });
            send("/nsm/client/open", { m_pathPrefix, "tilebeat", m_clientId });
        }
    }
}

} // namespace tilebeat
