#pragma once

// The process's one JACK client, "tilebeat" unless named otherwise. It carries the engine's output on
// two audio output ports and MIDI on `midi_in` and `midi_out`, and tells its listeners when port
// connections change, when the transport starts or stops and when the server goes away.
// It never starts a server: without one, opening fails at once with an error.
// Open, close, activate and deactivate are called on the main thread; when the server goes away the
// client tells its shutdown listeners and closes itself, on its notification thread. Listeners are
// called on that notification thread; the process handler on JACK's real-time thread.

#include "platform/core/Error.h"
#include "platform/core/ProcessWide.h"
#include "platform/sound/AudioGraph.h"
#include "platform/sound/OutputConnection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <jack/jack.h>
#include <mutex>
#include <optional>
#include <semaphore.h>
#include <string>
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

// The transport's state and position in one cycle.
struct JackTransportCycle {
    jack_transport_state_t state = JackTransportStopped;
    jack_position_t position {};
};

// Follows the transport in every cycle, and writes its bar, beat, tick and tempo while the client is its
// timebase master. Called on JACK's real-time thread, under the same rules as the process handler.
class JackTransportFollower {
public:
    virtual ~JackTransportFollower() = default;
    // Before the other handlers of the cycle.
    virtual void read(const JackTransportCycle&) noexcept = 0;
    // `position` is the next cycle's, which starts at the transport's `frame`; `moved` when the transport
    // was moved there (or the client has just become the master) rather than rolled on.
    virtual void writePosition(jack_position_t& position, jack_nframes_t frame, bool moved) noexcept = 0;
};

// Made on first use and never destroyed: its notification thread may be waiting inside libjack when the
// process ends.
class JackClient : public ProcessWide<JackClient, Instance::MadeOnFirstUse> {
public:
    // Opens the client on the default server (JACK_DEFAULT_SERVER, else "default") and registers its two
    // audio output ports and its MIDI ports; does nothing when it is open already. A client whose server went
    // away is closed first, so this also reconnects once the server is back.
    std::optional<Error> open();
    void close();
    bool isOpen() const { return m_client != nullptr && !m_serverGone.load(); }

    // The handler must stay alive until `deactivate` returns.
    void setProcessHandler(JackProcessHandler*);
    // Both are called before the client is first opened. The name is "tilebeat" until then; the output
    // connection `OutputConnection::Playback`.
    void setName(std::string name) { m_name = std::move(name); }
    void setOutputConnection(OutputConnection connection) { m_outputConnection = connection; }
    // Called in each period before the process handler, with the MIDI ports; while there is none, the
    // MIDI output stays empty. It must stay alive until the process ends.
    void setMidiHandler(JackProcessHandler*);
    // Starts the process callbacks. Unless the output connection is `OutputConnection::None`, each port
    // without connections is connected to its physical playback port (the first for the left port, the
    // second for the right) as soon as the server has one: at once, or when it appears (a sound server
    // may make its sink after its clients came back), and again when the playback port it was connected
    // to goes (a sound server replacing its placeholder sink). A connection the user takes away stays away.
    // The connections of the ports when the client was last deactivated are made again, as far as
    // the other ports are still there: a stop and start of the output keeps the controllers and the
    // recorders that others connected.
    [[nodiscard]] std::optional<Error> activate();
    void deactivate();

    // Names the two audio ports "NAME L" and "NAME R" in the server's metadata, with their order, and the
    // MIDI ports "NAME MIDI in" and "NAME MIDI out", now and each time the client opens again. A server
    // that refuses them at first (PipeWire's JACK layer, until its session manager has made the
    // metadata store) is asked again every tenth of a second while the client is open.
    void setPortPrettyName(std::string name);

    // All are kept across reopening. Called on the client's notification thread; changes that come
    // together may be told once, except those of the transport.
    void addPortConnectionListener(std::function<void()>);
    void addShutdownListener(std::function<void()>);
    // Told once for each change of the transport between stopped and rolling while the client is open,
    // in order; the state found at opening is no change. A move of the transport is no change.
    enum class TransportChange {
        Started,
        // Started, and the play answered for the start sounded from the transport's first rolling frame.
        StartedWithPlay,
        Stopped,
    };
    void addTransportListener(std::function<void(TransportChange)>);

    // With a start listener the client is a slow-sync client of the transport: a start (not a move
    // while rolling) waits in Starting until the main thread has answered what it plays, and the player
    // answered then starts from the audio thread on the transport's first rolling frame. Listeners are
    // told on the notification thread once a start waits; JACK gives up waiting after its sync timeout.
    void addTransportStartListener(std::function<void()>);
    // Main thread: the answer to the start that waits, none (null) or a prepared player of the engine
    // that renders into this client's ports, started through `starts`, which stays alive for the process.
    // The player is kept until the next answer, so that new loops cannot free it under the audio thread.
    void answerTransportStart(std::shared_ptr<PlayerNode> player, AudioThreadStarts* starts);

    // For the process handlers: the transport in this cycle, read in the process callback; none on any
    // other thread, where the position would be another cycle's.
    std::optional<JackTransportCycle> transportInThisCycle() const noexcept;

    // Main thread. A follower that leads makes the client offer to be the transport's timebase master
    // while there is none (a conditional request): at once, at each activation (deactivation gives the
    // role up), and at each `offerTimebase`. Null (or another follower) releases the role; it returns once
    // the old follower is no longer called.
    void setTransportFollower(JackTransportFollower*, bool leads);
    void offerTimebase();

    // For code inside platform/jack/ only; null while the client is not open. Valid until the server
    // goes away.
    jack_client_t* handle() const { return m_client; }
    std::array<jack_port_t*, 2> outputPorts() const { return { m_outputPorts[0], m_outputPorts[1] }; }
    jack_port_t* midiInputPort() const { return m_midiInputPort; }
    jack_port_t* midiOutputPort() const { return m_midiOutputPort; }

private:
    friend ProcessWide;
    JackClient();

    static int processCallback(jack_nframes_t, void* client);
    static void portConnectCallback(jack_port_id_t, jack_port_id_t, int connected, void* client);
    static void portRegistrationCallback(jack_port_id_t, int registered, void* client);
    static void shutdownCallback(jack_status_t, const char* reason, void* client);
    static int syncCallback(jack_transport_state_t, jack_position_t*, void* client);
    static void timebaseCallback(
        jack_transport_state_t, jack_nframes_t, jack_position_t*, int moved, void* client);
    void offerTimebaseWhileLocked();
    bool transportReady(jack_transport_state_t) noexcept;
    static void serverGone(void* client);
    void countTransportChange() noexcept;
    bool startAnsweredPlay() noexcept;
    void deliverNotifications();
    // Waits for the callbacks' flags, or while the ports' names wait, at most until they are asked again.
    bool waitForNotifications();
    void closeDeadClient();
    void closeWhileLocked();
    void clearPorts();
    void notify(const std::vector<std::function<void()>>&);
    void tellTransportChanges();
    void connectToPlaybackPorts();
    void connectToLatePlaybackPorts();
    void namePortsWhileLocked();
    // Each connection of the client's ports, as the source's and the destination's names.
    std::vector<std::pair<std::string, std::string>> connectionsWhileLocked() const;

    std::mutex m_clientLock;
    std::atomic<jack_client_t*> m_client = nullptr;
    // Cleared on the notification thread when the server goes away, while the process callback may
    // still be reading them on the real-time thread.
    std::array<std::atomic<jack_port_t*>, 2> m_outputPorts {};
    std::atomic<jack_port_t*> m_midiInputPort = nullptr;
    std::atomic<jack_port_t*> m_midiOutputPort = nullptr;
    bool m_active = false;
    // The connections the ports had when the client was deactivated; forgotten when it closes.
    std::vector<std::pair<std::string, std::string>> m_keptConnections;
    std::string m_name = "tilebeat";
    OutputConnection m_outputConnection = OutputConnection::Playback;
    std::string m_portPrettyName;
    // The server refused some of the names: the notification thread asks again.
    std::atomic<bool> m_namesPending = false;
    // For each port, from its activation: whether it waits for a playback port, and the one it was
    // connected to.
    struct PlaybackConnection {
        bool awaited = false;
        std::string port;
    };
    std::array<PlaybackConnection, 2> m_playback {};
    std::atomic<bool> m_serverGone = false;
    std::atomic<JackProcessHandler*> m_processHandler = nullptr;
    std::atomic<JackProcessHandler*> m_midiHandler = nullptr;
    std::atomic<JackTransportFollower*> m_transportFollower = nullptr;
    std::atomic<int> m_followerCallsInside = 0;
    // Main thread, under the client's lock.
    bool m_followerLeads = false;
    enum class Transport {
        Unknown,
        Stopped,
        Rolling,
    };
    // Written by the process callback only, and reset while the client is not active.
    Transport m_transport = Transport::Unknown;
    // The transport as the process callback read it in this cycle, for the handlers and the timebase
    // callback after it.
    JackTransportCycle m_cycle;
    // The count of changes, shifted left by one, with the lowest bit set while rolling: the state after
    // the latest change, written with its count in one store so that the two always agree.
    std::atomic<std::uint64_t> m_transportChanges = 0;
    // Read and written by the notification thread only.
    std::uint64_t m_transportChangesTold = 0;
    // The change whose start sounded the answered play, written before the change is counted.
    std::atomic<std::uint64_t> m_changeStartedWithPlay = 0;
    // A start that waits goes from Idle to Asked (the audio thread) to Answered (the main thread), and
    // back to Idle once the transport rolls or stops.
    enum class TransportStart {
        Idle,
        Asked,
        Answered,
    };
    std::atomic<TransportStart> m_transportStart = TransportStart::Idle;
    std::atomic<PlayerNode*> m_transportStartPlayer = nullptr;
    // Main thread: what the raw pointer above points to.
    std::shared_ptr<PlayerNode> m_transportStartKept;
    std::atomic<AudioThreadStarts*> m_audioThreadStarts = nullptr;
    std::atomic<bool> m_transportStartAsked = false;
    // libjack may cancel its own thread while a callback runs on it, once the server has gone: its
    // callbacks only raise these flags and wake the notification thread, which tells the listeners.
    std::atomic<bool> m_connectionsChanged = false;
    std::atomic<bool> m_portsChanged = false;
    std::atomic<bool> m_shutdownPending = false;
    std::atomic<bool> m_closingDeadClient = false;
    sem_t m_notificationsWaiting;
    std::thread m_notificationThread;
    std::mutex m_listenersLock;
    std::vector<std::function<void()>> m_connectionListeners;
    std::vector<std::function<void()>> m_shutdownListeners;
    std::vector<std::function<void(TransportChange)>> m_transportListeners;
    std::vector<std::function<void()>> m_transportStartListeners;
};

} // namespace tilebeat
