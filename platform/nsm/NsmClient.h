#pragma once

// The client's side of the session manager's protocol (NSM, the New Session Manager), over OSC on UDP.
// The client announces itself with its capabilities (it tells when its state changes, and its window
// can be shown and hidden on request), then waits for the server to open a session. Its socket is
// connected to the server, so that only the server's datagrams reach it.
//
// The server's requests are told on the client's own thread; the client's answers and reports may be
// sent from any thread.

#include "platform/core/ErrorOr.h"
#include "platform/nsm/OscMessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tilebeat {

// What the server gave in /nsm/client/open.
struct NsmSession {
    // The client keeps its state in files whose paths start with this.
    std::string pathPrefix;
    std::string displayName;
    // Unique in the session: the client's name for others, its JACK client's among them.
    std::string clientId;
};

struct NsmRequests {
    std::function<void()> save;
    std::function<void()> showGui;
    std::function<void()> hideGui;
};

enum class NsmRequest {
    Open,
    Save,
};

enum class NsmStateChanges {
    Unsaved,
    Saved,
};

enum class NsmGuiVisibility {
    Shown,
    Hidden,
};

class NsmClient {
public:
    // Announces `applicationName`, launched as `executableName`, to the server at `serverUrl` (the
    // value of NSM_URL), and waits up to `timeout` for it to open a session.
    [[nodiscard]] static ErrorOr<std::unique_ptr<NsmClient>> announce(const std::string& serverUrl,
        const std::string& applicationName, const std::string& executableName,
        std::chrono::milliseconds timeout);
    ~NsmClient();

    NsmClient(const NsmClient&) = delete;
    NsmClient& operator=(const NsmClient&) = delete;

    const NsmSession& session() const { return *m_session; }

    // From now on the server's save and show/hide requests are told to `requests`. Before, they are
    // dropped: the server sends none until the opening has been answered.
    void follow(NsmRequests requests);
    // Answers the server's open or save request: done, or refused with `error`.
    void answer(NsmRequest, const std::optional<Error>& error);
    void report(NsmStateChanges);
    void report(NsmGuiVisibility);

private:
    explicit NsmClient(int socket);

    void receive();
    void handle(const OscMessage&);
    void send(const std::string& path, const std::vector<OscArgument>& arguments);

    int m_socket;
    // Set before the socket is shut, which the receiving thread sees as an empty datagram.
    std::atomic<bool> m_closing = false;
    std::mutex m_lock;
    std::condition_variable m_opened;
    // Set once, by the server's first open or its refusal of the announcement.
    std::optional<NsmSession> m_session;
    std::optional<Error> m_refusal;
    NsmRequests m_requests;
    std::thread m_receiver;
};

} // namespace tilebeat
