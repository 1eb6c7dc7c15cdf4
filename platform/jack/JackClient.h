#pragma once

// The process's one JACK client, "tilebeat". It carries the engine's output on two audio output ports
// and tells its listeners when port connections change, when the transport starts or stops and when
// the server goes away.
// It never starts a server: without one, opening fails at once with an error.
// Open, close, activate and deactivate are called on the main thread; when the server goes away the
// client tells its shutdown listeners and closes itself, on its notification thread. Listeners are
// called on that notification thread; the process handler on JACK's real-time thread.

#include "platform/core/Error.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <jack/jack.h>
#include <mutex>
#include <optional>
#include <semaphore.h>
#include <thread>
#include <vector>

namespace tilebeat {

// Renders one period into the client's output ports. Called on JACK's real-time thread: it must not
// allocate, lock, log or do I/O.
class JackProcessHandler {
public:
    virtual ~JackProcessHandler() = default;
    virtual void process(jack_nframes_t frames) noexcept = 0;
};

class JackClient {
public:
    static constexpr auto clientName = "tilebeat";

    static JackClient& the();

    // Opens the client on the default server (JACK_DEFAULT_SERVER, else "default") and registers its two
    // output ports; does nothing when it is open already. A client whose server went away is closed first,
    // so this also reconnects once the server is back.
    std::optional<Error> open();
    void close();
    bool isOpen() const { return m_client != nullptr && !m_serverGone.load(); }

    // The handler must stay alive until `deactivate` returns.
    void setProcessHandler(JackProcessHandler*);
    // Starts the process callbacks; on the first activation of an open client whose ports have no
    // connections, connects them to the first two physical playback ports.
    std::optional<Error> activate();
    void deactivate();

    // All are kept across reopening. Called on the client's notification thread; changes that come
    // together may be told once, except those of the transport.
    void addPortConnectionListener(std::function<void()>);
    void addShutdownListener(std::function<void()>);
    // Told once for each change of the transport between stopped and rolling while the client is open;
    // the state found at opening is no change.
    void addTransportListener(std::function<void()>);

    // For code inside platform/jack/ only; null while the client is not open. Valid until the server
    // goes away.
    jack_client_t* handle() const { return m_client; }
    std::array<jack_port_t*, 2> outputPorts() const { return { m_outputPorts[0], m_outputPorts[1] }; }

private:
    JackClient();

    static int processCallback(jack_nframes_t, void* client);
    static void portConnectCallback(jack_port_id_t, jack_port_id_t, int connected, void* client);
    static void shutdownCallback(jack_status_t, const char* reason, void* client);
    void countTransportChange() noexcept;
    void deliverNotifications();
    void closeDeadClient();
    void closeWhileLocked();
    void clearOutputPorts();
    void notify(const std::vector<std::function<void()>>&);
    void connectToPlaybackPorts();

    std::mutex m_clientLock;
    std::atomic<jack_client_t*> m_client = nullptr;
    // Cleared on the notification thread when the server goes away, while the process callback may
    // still be reading them on the real-time thread.
    std::array<std::atomic<jack_port_t*>, 2> m_outputPorts {};
    bool m_active = false;
    std::atomic<bool> m_serverGone = false;
    std::atomic<JackProcessHandler*> m_processHandler = nullptr;
    enum class Transport {
        Unknown,
        Stopped,
        Rolling,
    };
    // Written by the process callback only, and reset while the client is not active.
    Transport m_transport = Transport::Unknown;
    std::atomic<std::uint64_t> m_transportChanges = 0;
    // Read and written by the notification thread only.
    std::uint64_t m_transportChangesTold = 0;
    // libjack may cancel its own thread while a callback runs on it, once the server has gone: its
    // callbacks only raise these flags and wake the notification thread, which tells the listeners.
    std::atomic<bool> m_connectionsChanged = false;
    std::atomic<bool> m_shutdownPending = false;
    std::atomic<bool> m_closingDeadClient = false;
    sem_t m_notificationsWaiting;
    std::thread m_notificationThread;
    std::mutex m_listenersLock;
    std::vector<std::function<void()>> m_connectionListeners;
    std::vector<std::function<void()>> m_shutdownListeners;
    std::vector<std::function<void()>> m_transportListeners;
};

} // namespace tilebeat
