#pragma once

// A private PipeWire session for a test: the daemon, WirePlumber and PipeWire's PulseAudio server on
// a session bus of their own, with their runtime, state and configuration folders in the test's
// temporary folder, and a null sink as the default sink. Starting it points this process at it
// (XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS); stopping ends the three by their PIDs.

#include "tests/support/DBusDaemon.h"
#include "tests/support/TemporaryDirectory.h"

#include <array>
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tilebeat {

// Whether this process runs with PipeWire's libjack, as under `pw-jack`: its JACK clients are then
// clients of the session's daemon.
bool runsOnPipeWiresJackLayer();

class PipeWireSession {
public:
    static constexpr auto sinkName = "tilebeat-test-sink";
    // The graph's rate, and what recordings of the sink are made at.
    static constexpr unsigned sampleRate = 48000;

    // Returns once the sink is there.
    PipeWireSession();
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // Ends the daemon, WirePlumber and the PulseAudio server, and waits for them to exit.
    void stop();
    // Starts the three again, then the null sink, which does not survive them.
    void start();
    // The two halves of `start`, for a sink that comes after the servers.
    void startServers();
    void makeSink();
    // The two halves of `startServers`, for clients that come before WirePlumber and the PulseAudio
    // server.
    void startDaemon();
    void startSessionServers();

    // What the sink plays during `duration`, its first channel, from its monitor.
    std::vector<float> record(std::chrono::milliseconds duration) const;

    // Whether the output port `port` ("node:port") is there within `timeout`, and whether it is linked
    // to an input within `timeout`: the session manager links a stream it links at all within a second.
    static bool hasOutputPort(const std::string& port, std::chrono::milliseconds timeout);
    static bool isLinked(const std::string& port, std::chrono::milliseconds timeout = std::chrono::seconds(1));

private:
    TemporaryDirectory m_folder;
    DBusDaemon m_bus;
    std::array<pid_t, 3> m_pids {};
};

} // namespace tilebeat
