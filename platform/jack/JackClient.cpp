#include "platform/jack/JackClient.h"

#include "platform/jack/JackLibrary.h"

#include <cstring>
#include <string>

namespace tilebeat {

JackClient& JackClient::the()
{
    // Never destroyed: its notification thread may be waiting inside libjack when the process ends.
    static auto* client = new JackClient;
    return *client;
}

JackClient::JackClient()
{
    sem_init(&m_notificationsWaiting, 0, 0);
    m_notificationThread = std::thread([this] { deliverNotifications(); });
}

void JackClient::deliverNotifications()
{
    while (true) {
        if (sem_wait(&m_notificationsWaiting) != 0)
            continue;
        if (m_connectionsChanged.exchange(false))
            notify(m_connectionListeners);
        for (auto changes = m_transportChanges.load(); m_transportChangesTold != changes;
             ++m_transportChangesTold)
            notify(m_transportListeners);
        if (m_shutdownPending.exchange(false)) {
            notify(m_shutdownListeners);
            closeDeadClient();
        }
    }
}

void JackClient::clearOutputPorts()
{
    for (auto& port : m_outputPorts)
        port = nullptr;
}

void JackClient::closeDeadClient()
{
    // Closing the client of a server that went away can wait inside libjack for good: it is done without
    // the client's lock, and `open` refuses meanwhile, so that the main thread never waits with it.
    {
        std::lock_guard guard(m_clientLock);
        m_client = nullptr;
        clearOutputPorts();
        m_active = false;
        m_closingDeadClient = true;
    }
    closeRetiredJackClient();
    m_closingDeadClient = false;
}

std::optional<Error> JackClient::open()
{
    std::lock_guard guard(m_clientLock);
    if (isOpen())
        return std::nullopt;
    if (m_closingDeadClient)
        return Error { "the JACK client of the server that went away is still closing" };
    closeWhileLocked();
    m_client = openJackClient(clientName);
    if (!m_client)
        return Error { "no JACK server is running" };
    m_serverGone = false;
    m_transport = Transport::Unknown;

    for (std::size_t channel = 0; channel < m_outputPorts.size(); ++channel) {
        auto name = "out_" + std::to_string(channel + 1);
        m_outputPorts[channel]
            = jack_port_register(m_client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!m_outputPorts[channel]) {
            closeWhileLocked();
            return Error { "cannot register the JACK output port " + name };
        }
    }
    jack_set_process_callback(m_client, processCallback, this);
    jack_set_port_connect_callback(m_client, portConnectCallback, this);
    jack_on_info_shutdown(m_client, shutdownCallback, this);
    return std::nullopt;
}

void JackClient::close()
{
    std::lock_guard guard(m_clientLock);
    closeWhileLocked();
}

void JackClient::closeWhileLocked()
{
    if (!m_client)
        return;
    if (m_serverGone)
        closeRetiredJackClient();
    else
        closeJackClient(m_client);
    m_client = nullptr;
    clearOutputPorts();
    m_active = false;
}

void JackClient::setProcessHandler(JackProcessHandler* handler)
{
    m_processHandler = handler;
}

std::optional<Error> JackClient::activate()
{
    std::lock_guard guard(m_clientLock);
    if (!isOpen())
        return Error { "the JACK client is not open" };
    if (m_active)
        return std::nullopt;
    if (jack_activate(m_client) != 0)
        return Error { "cannot activate the JACK client" };
    m_active = true;
    connectToPlaybackPorts();
    return std::nullopt;
}

void JackClient::deactivate()
{
    std::lock_guard guard(m_clientLock);
    if (!m_client || !m_active)
        return;
    if (!m_serverGone)
        jack_deactivate(m_client);
    m_active = false;
}

void JackClient::connectToPlaybackPorts()
{
    for (auto* port : outputPorts()) {
        if (jack_port_connected(port) > 0)
            return;
    }
    const char** playbackPorts
        = jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (!playbackPorts)
        return;
    for (std::size_t channel = 0; channel < m_outputPorts.size() && playbackPorts[channel]; ++channel)
        jack_connect(m_client, jack_port_name(m_outputPorts[channel]), playbackPorts[channel]);
    jack_free(playbackPorts);
}

void JackClient::addPortConnectionListener(std::function<void()> listener)
{
    std::lock_guard guard(m_listenersLock);
    m_connectionListeners.push_back(std::move(listener));
}

void JackClient::addShutdownListener(std::function<void()> listener)
{
    std::lock_guard guard(m_listenersLock);
    m_shutdownListeners.push_back(std::move(listener));
}

void JackClient::addTransportListener(std::function<void()> listener)
{
    std::lock_guard guard(m_listenersLock);
    m_transportListeners.push_back(std::move(listener));
}

void JackClient::notify(const std::vector<std::function<void()>>& listeners)
{
    std::lock_guard guard(m_listenersLock);
    for (auto& listener : listeners)
        listener();
}

int JackClient::processCallback(jack_nframes_t frames, void* client)
{
    auto& self = *static_cast<JackClient*>(client);
    self.countTransportChange();
    if (auto* handler = self.m_processHandler.load()) {
        handler->process(frames);
        return 0;
    }
    for (auto* port : self.outputPorts()) {
        if (port)
            std::memset(jack_port_get_buffer(port, frames), 0, frames * sizeof(jack_default_audio_sample_t));
    }
    return 0;
}

void JackClient::countTransportChange() noexcept
{
    // Starting is the wait for slow clients before rolling: the change is counted once it rolls.
    auto state = jack_transport_query(m_client, nullptr);
    if (state == JackTransportStarting)
        return;
    auto transport = state == JackTransportRolling ? Transport::Rolling : Transport::Stopped;
    if (m_transport != Transport::Unknown && transport != m_transport) {
        m_transportChanges.fetch_add(1);
        // Waking the notification thread neither blocks nor allocates.
        sem_post(&m_notificationsWaiting);
    }
    m_transport = transport;
}

void JackClient::portConnectCallback(jack_port_id_t, jack_port_id_t, int, void* client)
{
    auto& self = *static_cast<JackClient*>(client);
    self.m_connectionsChanged = true;
    sem_post(&self.m_notificationsWaiting);
}

void JackClient::shutdownCallback(jack_status_t, const char*, void* client)
{
    auto& self = *static_cast<JackClient*>(client);
    retireJackClient(self.m_client);
    self.m_serverGone = true;
    self.m_shutdownPending = true;
    sem_post(&self.m_notificationsWaiting);
}

} // namespace tilebeat
