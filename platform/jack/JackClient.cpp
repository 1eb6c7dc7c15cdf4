#include "platform/jack/JackClient.h"

#include "platform/core/ThreadName.h"
#include "platform/jack/JackLibrary.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <jack/metadata.h>
#include <jack/midiport.h>
#include <string>
#include <utility>

namespace tilebeat {

namespace {

// Set while this thread runs the client's process callback.
thread_local bool insideProcessCallback = false;

struct InsideProcessCallback {
    InsideProcessCallback() { insideProcessCallback = true; }
    ~InsideProcessCallback() { insideProcessCallback = false; }
    InsideProcessCallback(const InsideProcessCallback&) = delete;
    InsideProcessCallback& operator=(const InsideProcessCallback&) = delete;
};

} // namespace

JackClient::JackClient()
{
    sem_init(&m_notificationsWaiting, 0, 0);
    m_notificationThread = std::thread([this] {
        nameThisThread("tb-jack-events");
        deliverNotifications();
    });
}

void JackClient::deliverNotifications()
{
    while (true) {
        if (!waitForNotifications())
            continue;
        if (m_namesPending) {
            std::lock_guard guard(m_clientLock);
            if (isOpen())
                namePortsWhileLocked();
            else
                m_namesPending = false;
        }
        if (m_portsChanged.exchange(false))
            connectToLatePlaybackPorts();
        if (m_connectionsChanged.exchange(false))
            notify(m_connectionListeners);
        tellTransportChanges();
        if (m_transportStartAsked.exchange(false))
            notify(m_transportStartListeners);
        if (m_shutdownPending.exchange(false)) {
            notify(m_shutdownListeners);
            closeDeadClient();
        }
    }
}

bool JackClient::waitForNotifications()
{
    if (!m_namesPending)
        return sem_wait(&m_notificationsWaiting) == 0;
    timespec deadline {};
    clock_gettime(CLOCK_REALTIME, &deadline);
    constexpr long retryNanoseconds = 100'000'000;
    deadline.tv_nsec += retryNanoseconds;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    return sem_timedwait(&m_notificationsWaiting, &deadline) == 0 || errno == ETIMEDOUT;
}

void JackClient::clearPorts()
{
    for (auto& port : m_outputPorts)
        port = nullptr;
    m_midiInputPort = nullptr;
    m_midiOutputPort = nullptr;
}

void JackClient::closeDeadClient()
{
    // Closing the client of a server that went away can wait inside libjack for good: it is done without
    // the client's lock, and `open` refuses meanwhile, so that the main thread never waits with it.
    {
        std::lock_guard guard(m_clientLock);
        m_client = nullptr;
        clearPorts();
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
    m_client = openJackClient(m_name.c_str());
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
    m_midiInputPort = jack_port_register(m_client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    m_midiOutputPort = jack_port_register(m_client, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!m_midiInputPort || !m_midiOutputPort) {
        closeWhileLocked();
        return Error { "cannot register the JACK MIDI ports" };
    }
    namePortsWhileLocked();
    // Each thread libjack makes for the client, the audio thread among them, is named as it starts: naming
    // is a system call, never made once it renders.
    jack_set_thread_init_callback(
        m_client, [](void*) { nameThisThread("tb-jack"); }, nullptr);
    jack_set_process_callback(m_client, processCallback, this);
    jack_set_port_connect_callback(m_client, portConnectCallback, this);
    jack_set_port_registration_callback(m_client, portRegistrationCallback, this);
    // jackd tells the one with a reason, PipeWire's JACK layer only the other.
    jack_on_info_shutdown(m_client, shutdownCallback, this);
    bool followsStarts = false;
    {
        std::lock_guard listenersGuard(m_listenersLock);
        followsStarts = !m_transportStartListeners.empty();
    }
    if (followsStarts)
        jack_set_sync_callback(m_client, syncCallback, this);
    jack_on_shutdown(m_client, serverGone, this);
    return std::nullopt;
}

void JackClient::setPortPrettyName(std::string name)
{
    std::lock_guard guard(m_clientLock);
    m_portPrettyName = std::move(name);
    if (isOpen())
        namePortsWhileLocked();
}

void JackClient::namePortsWhileLocked()
{
    if (m_portPrettyName.empty())
        return;
    bool named = true;
    auto set = [&](jack_port_t* port, const char* key, const std::string& value, const char* type) {
        named = jack_set_property(m_client, jack_port_uuid(port), key, value.c_str(), type) == 0 && named;
    };
    constexpr const char* channelNames[] = { " L", " R" };
    for (std::size_t channel = 0; channel < m_outputPorts.size(); ++channel) {
        set(m_outputPorts[channel], JACK_METADATA_PRETTY_NAME, m_portPrettyName + channelNames[channel],
            "text/plain");
        set(m_outputPorts[channel], JACK_METADATA_ORDER, std::to_string(channel + 1),
            "http://www.w3.org/2001/XMLSchema#integer");
    }
    set(m_midiInputPort, JACK_METADATA_PRETTY_NAME, m_portPrettyName + " MIDI in", "text/plain");
    set(m_midiOutputPort, JACK_METADATA_PRETTY_NAME, m_portPrettyName + " MIDI out", "text/plain");
    // The notification thread, woken once, asks again until every name took.
    if (named)
        m_namesPending = false;
    else if (!m_namesPending.exchange(true))
        sem_post(&m_notificationsWaiting);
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
    clearPorts();
    m_active = false;
    m_keptConnections.clear();
}

void JackClient::setProcessHandler(JackProcessHandler* handler)
{
    m_processHandler = handler;
}

void JackClient::setMidiHandler(JackProcessHandler* handler)
{
    m_midiHandler = handler;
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
    offerTimebaseWhileLocked();
    // A port that has gone meanwhile is simply not connected again.
    for (const auto& [source, destination] : std::exchange(m_keptConnections, {}))
        (void)jack_connect(m_client, source.c_str(), destination.c_str());
    // Another server's port that went away may have taken the names of ports with the same number.
    namePortsWhileLocked();
    for (std::size_t channel = 0; channel < m_outputPorts.size(); ++channel)
        m_playback[channel] = { jack_port_connected(m_outputPorts[channel]) == 0, {} };
    connectToPlaybackPorts();
    // The listeners look at the client again: its ports may be new, after the server came back.
    m_connectionsChanged = true;
    sem_post(&m_notificationsWaiting);
    return std::nullopt;
}

void JackClient::deactivate()
{
    std::lock_guard guard(m_clientLock);
    if (!m_client || !m_active)
        return;
    if (!m_serverGone) {
        // Deactivation takes every connection of the client's ports away.
        m_keptConnections = connectionsWhileLocked();
        jack_deactivate(m_client);
    }
    m_active = false;
}

std::vector<std::pair<std::string, std::string>> JackClient::connectionsWhileLocked() const
{
    std::vector<std::pair<std::string, std::string>> connections;
    auto keep = [&](jack_port_t* port, bool isOutput) {
        if (!port)
            return;
        std::string own = jack_port_name(port);
        const char** others = jack_port_get_connections(port);
        for (auto** other = others; other && *other; ++other) {
            if (isOutput)
                connections.emplace_back(own, *other);
            else
                connections.emplace_back(*other, own);
        }
        jack_free(static_cast<void*>(others));
    };
    for (auto& port : m_outputPorts)
        keep(port, true);
    keep(m_midiOutputPort, true);
    keep(m_midiInputPort, false);
    return connections;
}

void JackClient::connectToPlaybackPorts()
{
    if (m_outputConnection == OutputConnection::None)
        return;
    const char** playbackPorts
        = jack_get_ports(m_client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput);
    if (!playbackPorts)
        return;
    // PipeWire's JACK layer gives an empty list where jackd gives none.
    for (std::size_t channel = 0; channel < m_outputPorts.size() && playbackPorts[channel]; ++channel) {
        auto& playback = m_playback[channel];
        if (playback.awaited
            && jack_connect(m_client, jack_port_name(m_outputPorts[channel]), playbackPorts[channel]) == 0) {
            playback.awaited = false;
            playback.port = playbackPorts[channel];
        }
    }
    jack_free(playbackPorts);
}

void JackClient::connectToLatePlaybackPorts()
{
    std::lock_guard guard(m_clientLock);
    if (!isOpen() || !m_active)
        return;
    // A connection the user took away stays away; one whose playback port went (a sound server
    // replacing its placeholder sink) is made again with the ports there now.
    for (std::size_t channel = 0; channel < m_outputPorts.size(); ++channel) {
        auto& playback = m_playback[channel];
        if (!playback.port.empty() && !jack_port_by_name(m_client, playback.port.c_str()))
            playback = { true, {} };
    }
    connectToPlaybackPorts();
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

void JackClient::addTransportListener(std::function<void(TransportChange)> listener)
{
    std::lock_guard guard(m_listenersLock);
    m_transportListeners.push_back(std::move(listener));
}

void JackClient::addTransportStartListener(std::function<void()> listener)
{
    {
        std::lock_guard guard(m_listenersLock);
        m_transportStartListeners.push_back(std::move(listener));
    }
    std::lock_guard guard(m_clientLock);
    if (isOpen())
        jack_set_sync_callback(m_client, syncCallback, this);
}

void JackClient::answerTransportStart(std::shared_ptr<PlayerNode> player, AudioThreadStarts* starts)
{
    // Kept until the next answer, which comes only once this start is over: new loops cannot free the
    // player while the audio thread may start it.
    m_transportStartPlayer = player.get();
    m_transportStartKept = std::move(player);
    m_audioThreadStarts = starts;
    // An answer that comes after JACK gave up waiting is for no start.
    auto asked = TransportStart::Asked;
    m_transportStart.compare_exchange_strong(asked, TransportStart::Answered);
}

void JackClient::tellTransportChanges()
{
    auto latest = m_transportChanges.load();
    auto changes = latest >> 1;
    bool rollingAfterLatest = (latest & 1) != 0;
    auto startedWithPlay = m_changeStartedWithPlay.load();
    std::lock_guard guard(m_listenersLock);
    for (; m_transportChangesTold != changes; ++m_transportChangesTold) {
        // The transport alternates between stopped and rolling, so each change's side follows from the
        // latest one.
        auto change = m_transportChangesTold + 1;
        bool rolling = ((changes - change) % 2 == 0) == rollingAfterLatest;
        auto told = !rolling            ? TransportChange::Stopped
            : change == startedWithPlay ? TransportChange::StartedWithPlay
                                        : TransportChange::Started;
        for (auto& listener : m_transportListeners)
            listener(told);
    }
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
    InsideProcessCallback inside;
    self.countTransportChange();
    self.m_followerCallsInside.fetch_add(1);
    if (auto* follower = self.m_transportFollower.load())
        follower->read(self.m_cycle);
    self.m_followerCallsInside.fetch_sub(1);
    if (auto* midi = self.m_midiHandler.load())
        midi->process(frames);
    else
        jack_midi_clear_buffer(jack_port_get_buffer(self.m_midiOutputPort, frames));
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

std::optional<JackTransportCycle> JackClient::transportInThisCycle() const noexcept
{
    if (!insideProcessCallback)
        return std::nullopt;
    return m_cycle;
}

void JackClient::setTransportFollower(JackTransportFollower* follower, bool leads)
{
    std::lock_guard guard(m_clientLock);
    if (m_followerLeads && isOpen())
        jack_release_timebase(m_client);
    m_transportFollower = follower;
    m_followerLeads = follower && leads;
    if (isOpen() && m_active)
        offerTimebaseWhileLocked();
    // As for the process handler, the wait is bounded: libjack may have cancelled its thread inside a
    // callback once the server went.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (m_followerCallsInside.load() != 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
}

void JackClient::offerTimebase()
{
    std::lock_guard guard(m_clientLock);
    if (isOpen() && m_active)
        offerTimebaseWhileLocked();
}

void JackClient::offerTimebaseWhileLocked()
{
    // Conditional: a master that is there already (a DAW's) keeps the role. jackd refuses the offer then;
    // PipeWire's JACK layer answers yes either way, and calls the handler only while the client holds
    // the role.
    if (m_followerLeads)
        jack_set_timebase_callback(m_client, 1, timebaseCallback, this);
}

void JackClient::timebaseCallback(
    jack_transport_state_t, jack_nframes_t frames, jack_position_t* position, int moved, void* client)
{
    // Counted before the follower is read, and `setTransportFollower` replaces it before it reads the count.
    auto& self = *static_cast<JackClient*>(client);
    self.m_followerCallsInside.fetch_add(1);
    // jackd hands the next cycle's position; PipeWire's JACK layer this cycle's, which the next cycle
    // shows as it is written, a period on.
    auto nextFrame = position->frame;
    if (self.m_cycle.state == JackTransportRolling && nextFrame == self.m_cycle.position.frame)
        nextFrame += frames;
    if (auto* follower = self.m_transportFollower.load())
        follower->writePosition(*position, nextFrame, moved != 0);
    self.m_followerCallsInside.fetch_sub(1);
}

void JackClient::countTransportChange() noexcept
{
    m_cycle.state = jack_transport_query(m_client, &m_cycle.position);
    auto state = m_cycle.state;
    // Starting is the wait for slow clients before rolling: the change is counted once it rolls.
    if (state == JackTransportStarting)
        return;
    auto transport = state == JackTransportRolling ? Transport::Rolling : Transport::Stopped;
    if (m_transport != Transport::Unknown && transport != m_transport) {
        auto changes = (m_transportChanges.load(std::memory_order_relaxed) >> 1) + 1;
        if (transport == Transport::Rolling && startAnsweredPlay())
            m_changeStartedWithPlay = changes;
        m_transportChanges.store(changes << 1 | (transport == Transport::Rolling ? 1 : 0));
        // Waking the notification thread neither blocks nor allocates.
        sem_post(&m_notificationsWaiting);
    }
    m_transport = transport;
    m_transportStart = TransportStart::Idle;
}

bool JackClient::startAnsweredPlay() noexcept
{
    // Only an engine that renders in this callback can start on this cycle's first frame.
    if (m_transportStart.load() != TransportStart::Answered || !m_processHandler.load())
        return false;
    auto* player = m_transportStartPlayer.exchange(nullptr);
    auto* starts = m_audioThreadStarts.load();
    return player && starts && starts->startPlay(*player, 0);
}

int JackClient::syncCallback(jack_transport_state_t state, jack_position_t*, void* client)
{
    return static_cast<JackClient*>(client)->transportReady(state) ? 1 : 0;
}

bool JackClient::transportReady(jack_transport_state_t state) noexcept
{
    // Called on the process thread before the cycle. A stopped transport that moves, and a rolling one
    // that moves (it passes through Starting), are ready at once: only a start waits for its answer.
    if (state != JackTransportStarting || m_transport == Transport::Rolling)
        return true;
    auto idle = TransportStart::Idle;
    if (m_transportStart.compare_exchange_strong(idle, TransportStart::Asked)) {
        m_transportStartAsked = true;
        sem_post(&m_notificationsWaiting);
        return false;
    }
    return m_transportStart.load() == TransportStart::Answered;
}

void JackClient::portConnectCallback(jack_port_id_t, jack_port_id_t, int, void* client)
{
    auto& self = *static_cast<JackClient*>(client);
    self.m_connectionsChanged = true;
    sem_post(&self.m_notificationsWaiting);
}

void JackClient::portRegistrationCallback(jack_port_id_t, int, void* client)
{
    // A port that appears may be a playback port to connect to; one that goes may leave a port of
    // ours without connections while another sink is there already.
    auto& self = *static_cast<JackClient*>(client);
    self.m_portsChanged = true;
    sem_post(&self.m_notificationsWaiting);
}

void JackClient::shutdownCallback(jack_status_t, const char*, void* client)
{
    serverGone(client);
}

void JackClient::serverGone(void* client)
{
    auto& self = *static_cast<JackClient*>(client);
    // Either callback may come, or both, one after the other on libjack's thread.
    if (self.m_serverGone)
        return;
    retireJackClient(self.m_client);
    self.m_serverGone = true;
    self.m_shutdownPending = true;
    sem_post(&self.m_notificationsWaiting);
}

} // namespace tilebeat
