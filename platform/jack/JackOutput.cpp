#include "platform/jack/JackOutput.h"

#include "platform/jack/JackLibrary.h"
#include "platform/jack/JackMidi.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace tilebeat {

namespace {

bool serverAcceptsClients()
{
    jack_client_t* probe = openJackClient("tilebeat-probe");
    if (!probe)
        return false;
    closeJackClient(probe);
    return true;
}

// When the server began the current cycle, moved from JACK's clock (which a server may take from
// another source) to the steady clock by reading both now.
std::int64_t cycleStart(jack_client_t* client) noexcept
{
    jack_nframes_t frameTime = 0;
    jack_time_t startMicros = 0, nextMicros = 0;
    float periodMicros = 0;
    if (jack_get_cycle_times(client, &frameTime, &startMicros, &nextMicros, &periodMicros) != 0)
        return 0;
    auto steadyNow = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return steadyNow.count()
        - (static_cast<std::int64_t>(jack_get_time()) - static_cast<std::int64_t>(startMicros));
}

} // namespace

ErrorOr<std::unique_ptr<OutputDriver>> JackOutput::open()
{
    auto& client = JackClient::shared();
    if (auto error = client.open())
        return *error;
    return std::unique_ptr<OutputDriver>(new JackOutput);
}

JackOutput::JackOutput()
    : OutputDriver(serverAcceptsClients)
    , m_sampleRate(jack_get_sample_rate(JackClient::shared().handle()))
{
    // The client keeps its listeners for good: this one does nothing once the output is gone.
    JackClient::shared().addShutdownListener(lossReporter());
    // MIDI goes where the audio goes: its ports serve from now on.
    JackMidi::shared();
}

JackOutput::~JackOutput()
{
    stop();
}

std::optional<Error> JackOutput::start(AudioRenderer& renderer, unsigned)
{
    // The server's period is the period: JACK gives every client the same one.
    auto& client = JackClient::shared();
    if (auto error = client.open())
        return error;
    // A server that comes back may run at another rate.
    m_sampleRate = jack_get_sample_rate(client.handle());
    m_renderer = &renderer;
    m_periodFrames = jack_get_buffer_size(client.handle());
    m_rendering = true;
    client.setProcessHandler(this);
    if (auto error = client.activate()) {
        client.setProcessHandler(nullptr);
        return error;
    }
    return std::nullopt;
}

void JackOutput::stop()
{
    auto& client = JackClient::shared();
    m_rendering = false;
    client.deactivate();
    client.setProcessHandler(nullptr);
    // Once the server has gone there is no deactivation to wait for, and the real-time thread may still
    // be in its last callback. libjack may also have cancelled that thread inside it, so the wait is
    // bounded: a render takes far less than a period.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (m_callbacksInside.load() != 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
}

void JackOutput::process(jack_nframes_t frames) noexcept
{
    // Counted before `m_rendering` is read, and `stop` clears it before it reads the count: either this
    // callback sees the stop, or the stop waits for this callback.
    m_callbacksInside.fetch_add(1);
    auto ports = JackClient::shared().outputPorts();
    // The ports are gone once the server is: the client is closing.
    if (m_rendering.load() && ports[0] && ports[1]) {
        auto* left = static_cast<float*>(jack_port_get_buffer(ports[0], frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(ports[1], frames));
        // Read in every cycle: a new connection or a server's new period changes it.
        jack_latency_range_t latency;
        jack_port_get_latency_range(ports[0], JackPlaybackLatency, &latency);
        m_latencyFrames.store(latency.max);
        m_cycleStartMicros.store(cycleStart(JackClient::shared().handle()));
        m_renderer->render(left, right, frames);
    }
    m_callbacksInside.fetch_sub(1);
}

} // namespace tilebeat
