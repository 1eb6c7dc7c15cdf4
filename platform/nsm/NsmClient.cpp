#include "platform/nsm/NsmClient.h"

#include "platform/core/ThreadName.h"

#include <cstdlib>
#include <lo/lo.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tilebeat {

namespace {

constexpr std::int32_t apiVersionMajor = 1;
constexpr std::int32_t apiVersionMinor = 2;
constexpr auto capabilities = ":dirty:optional-gui:";
// The protocol's code for a failure that has no code of its own.
constexpr std::int32_t generalError = -1;

std::string takeText(char* text)
{
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

// A UDP socket that exchanges datagrams with the server at `url` only; -1 when the URL names none.
int connectedSocket(const std::string& url)
{
    if (lo_url_get_protocol_id(url.c_str()) != LO_UDP)
        return -1;
    auto host = takeText(lo_url_get_hostname(url.c_str()));
    auto port = takeText(lo_url_get_port(url.c_str()));
    addrinfo hints {};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* addresses = nullptr;
    if (host.empty() || port.empty() || getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses) != 0)
        return -1;
    int descriptor = -1;
    for (auto* address = addresses; address && descriptor < 0; address = address->ai_next) {
        descriptor = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (descriptor >= 0 && connect(descriptor, address->ai_addr, address->ai_addrlen) != 0) {
            close(descriptor);
            descriptor = -1;
        }
    }
    freeaddrinfo(addresses);
    return descriptor;
}

} // namespace

ErrorOr<std::unique_ptr<NsmClient>> NsmClient::announce(const std::string& serverUrl,
    const std::string& applicationName, const std::string& executableName, std::chrono::milliseconds timeout)
{
    int descriptor = connectedSocket(serverUrl);
    if (descriptor < 0)
        return Error { "NSM_URL '" + serverUrl + "' names no session manager that can be reached over UDP" };
    std::unique_ptr<NsmClient> client(new NsmClient(descriptor));
    client->send("/nsm/server/announce",
        { applicationName, capabilities, executableName, apiVersionMajor, apiVersionMinor,
            static_cast<std::int32_t>(getpid()) });

    std::unique_lock guard(client->m_lock);
    bool answered
        = client->m_opened.wait_for(guard, timeout, [&] { return client->m_session || client->m_refusal; });
    if (!answered)
        return Error { "the session manager at " + serverUrl + " opened no session" };
    if (client->m_refusal)
        return Error { "the session manager refused tilebeat: " + client->m_refusal->message };
    return client;
}

NsmClient::NsmClient(int socket)
    : m_socket(socket)
    , m_receiver([this] {
        nameThisThread("tb-nsm");
        receive();
    })
{
}

NsmClient::~NsmClient()
{
    // Wakes the receiving thread, which then finds the socket shut.
    m_closing = true;
    shutdown(m_socket, SHUT_RDWR);
    m_receiver.join();
    close(m_socket);
}

void NsmClient::follow(NsmRequests requests)
{
    std::lock_guard guard(m_lock);
    m_requests = std::move(requests);
}

void NsmClient::answer(NsmRequest request, const std::optional<Error>& error)
{
    auto path = request == NsmRequest::Open ? "/nsm/client/open" : "/nsm/client/save";
    if (error)
        send("/error", { path, generalError, error->message });
    else
        send("/reply", { path, request == NsmRequest::Open ? "opened" : "saved" });
}

void NsmClient::report(NsmStateChanges changes)
{
    send(changes == NsmStateChanges::Unsaved ? "/nsm/client/is_dirty" : "/nsm/client/is_clean", {});
}

void NsmClient::report(NsmGuiVisibility visibility)
{
    send(
        visibility == NsmGuiVisibility::Shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", {});
}

void NsmClient::receive()
{
    std::string datagram(65536, '\0');
    while (true) {
        auto size = recv(m_socket, datagram.data(), datagram.size(), 0);
        if (m_closing)
            return;
        // A failure here reports, once, that an earlier send found no server listening (not yet, or
        // not any more), or an interrupted wait; an empty datagram is legal and holds no message.
        // Either way the next datagram may be the server's.
        if (size <= 0)
            continue;
        if (auto message
            = decodeOscMessage(std::string_view(datagram).substr(0, static_cast<std::size_t>(size))))
            handle(*message);
    }
}

void NsmClient::handle(const OscMessage& message)
{
    // The requests and answers this client takes carry text arguments only, after the error's code.
    std::vector<std::string> texts;
    for (auto& argument : message.arguments) {
        if (auto* text = std::get_if<std::string>(&argument))
            texts.push_back(*text);
    }
    const auto& path = message.path;
    std::unique_lock guard(m_lock);
    if (path == "/error" && texts.size() >= 2 && texts[0] == "/nsm/server/announce") {
        m_refusal = Error { texts[1] };
        m_opened.notify_all();
    } else if (path == "/nsm/client/open" && texts.size() == 3) {
        if (m_session) {
            guard.unlock();
            // Without the switch capability the server restarts the client for another session instead.
            send("/error", { path, generalError, "tilebeat opens one session a run" });
            return;
        }
        m_session = NsmSession { texts[0], texts[1], texts[2] };
        m_opened.notify_all();
    } else {
        std::function<void()> request;
        if (path == "/nsm/client/save")
            request = m_requests.save;
        else if (path == "/nsm/client/show_optional_gui")
            request = m_requests.showGui;
        else if (path == "/nsm/client/hide_optional_gui")
            request = m_requests.hideGui;
        guard.unlock();
        if (request)
            request();
    }
}

void NsmClient::send(const std::string& path, const std::vector<OscArgument>& arguments)
{
    auto datagram = encodeOscMessage({ path, arguments });
    // A datagram goes whole or not at all; one the server does not take is not sent again.
    if (!datagram.empty())
        ::send(m_socket, datagram.data(), datagram.size(), MSG_NOSIGNAL);
}

} // namespace tilebeat
