#include "platform/pipewire/PipeWireOutput.h"

#include "platform/linux/UnixSocket.h"
#include "platform/pipewire/PipeWireGraphClock.h"
#include "platform/pipewire/PipeWireMidi.h"
#include "platform/pipewire/PipeWireStream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/node/io.h>

namespace tilebeat {

namespace {

constexpr auto mediaName = "Loops";

void initializePipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Where the daemon listens, as libpipewire finds it.
std::filesystem::path daemonSocket()
{
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    std::filesystem::path name = remote && *remote ? remote : "pipewire-0";
    if (name.is_absolute())
        return name;
    for (const char* variable : { "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR" }) {
        if (const char* folder = std::getenv(variable); folder && *folder)
            return std::filesystem::path(folder) / name;
    }
    return {};
}

bool daemonAnswers()
{
    return unixSocketAnswers(daemonSocket());
}

} // namespace

struct PipeWireOutput::Stream {
    Stream(PipeWireOutput& output_, AudioRenderer& renderer_)
        : output(output_)
        , renderer(renderer_)
    {
    }

    PipeWireOutput& output;
    AudioRenderer& renderer;
    pw_thread_loop* loop = nullptr;
    // The audio stream and the MIDI ports share one connection, and so one real-time thread.
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener {};
    std::unique_ptr<PipeWireMidi> midi;
    // The graph's position, once the stream is told where it is.
    std::atomic<spa_io_position*> position = nullptr;
    // Set on the main thread, under the loop's lock, before the stream is taken down on purpose.
    bool stopping = false;

    static void process(void* self) noexcept;
    // Audio thread: the stream's time, which PipeWire updates in every cycle without locking.
    std::uint32_t latencyFrames() const noexcept;
    static void stateChanged(void* self, pw_stream_state, pw_stream_state state, const char*) noexcept;
    static void ioChanged(void* self, std::uint32_t id, void* area, std::uint32_t size) noexcept;
};

ErrorOr<std::unique_ptr<OutputDriver>> PipeWireOutput::open(const OutputClient& client)
{
    if (!daemonAnswers())
        return Error { "no PipeWire daemon runs" };
    initializePipeWire();
    auto graphRate = pipeWireGraphClock().rate;
    return std::unique_ptr<OutputDriver>(
        new PipeWireOutput(graphRate ? graphRate : preferredSampleRate, client));
}

PipeWireOutput::PipeWireOutput(unsigned sampleRate, OutputClient client)
    : OutputDriver(daemonAnswers)
    , m_sampleRate(sampleRate)
    , m_client(std::move(client))
{
    // MIDI goes where the audio goes: its ports serve from now on.
    MidiPorts::shared();
}

PipeWireOutput::~PipeWireOutput()
{
    stop();
}

std::optional<Error> PipeWireOutput::start(AudioRenderer& renderer, unsigned preferredPeriodFrames)
{
    stop();
    auto* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
        PW_KEY_MEDIA_ROLE, "Music", PW_KEY_APP_NAME, "tilebeat", PW_KEY_APP_ID, "org.tilebeat.Tilebeat",
        PW_KEY_APP_ICON_NAME, "org.tilebeat.Tilebeat", PW_KEY_NODE_NAME, m_client.name.c_str(),
        PW_KEY_NODE_GROUP, m_client.name.c_str(), nullptr);
    // A latency longer than the graph's quantum would lengthen every client's cycles: the stream asks
    // for the preferred buffer only when that is shorter, and else follows the graph.
    auto quantum = pipeWireGraphClock().quantum;
    m_periodFrames = quantum ? std::min(quantum, preferredPeriodFrames) : preferredPeriodFrames;
    if (quantum > preferredPeriodFrames)
        pw_properties_setf(properties, PW_KEY_NODE_LATENCY, "%u/%u", preferredPeriodFrames, m_sampleRate);

    static const pw_stream_events events = [] {
        pw_stream_events handlers {};
        handlers.version = PW_VERSION_STREAM_EVENTS;
        handlers.state_changed = Stream::stateChanged;
        handlers.process = Stream::process;
        handlers.io_changed = Stream::ioChanged;
        return handlers;
    }();
    m_stream = std::make_unique<Stream>(*this, renderer);
    auto& stream = *m_stream;
    stream.loop = pw_thread_loop_new("tb-pipewire", nullptr);
    if (!stream.loop) {
        pw_properties_free(properties);
        m_stream.reset();
        return Error { "cannot make the PipeWire thread loop" };
    }
    pw_thread_loop_lock(stream.loop);
    stream.context = pw_context_new(pw_thread_loop_get_loop(stream.loop), nullptr, 0);
    stream.core = stream.context ? pw_context_connect(stream.context, nullptr, 0) : nullptr;
    // The MIDI ports come first: the stream's callback reads them from its first period on.
    if (stream.core)
        stream.midi = std::make_unique<PipeWireMidi>(stream.core, MidiPorts::shared(), m_client.name);
    stream.stream = stream.midi && stream.midi->isConnected()
        ? pw_stream_new(stream.core, mediaName, properties)
        : nullptr;
    if (!stream.stream)
        pw_properties_free(properties);
    else
        pw_stream_add_listener(stream.stream, &stream.listener, &events, &stream);
    bool connected = connectFloatStream(stream.stream, PW_DIRECTION_OUTPUT, m_sampleRate, 2,
        m_client.connection == OutputConnection::Playback ? StreamLinking::Automatic : StreamLinking::Left);
    pw_thread_loop_unlock(stream.loop);
    if (!connected || pw_thread_loop_start(stream.loop) != 0) {
        stop();
        return Error { "cannot connect a stream to the PipeWire daemon" };
    }
    return std::nullopt;
}

void PipeWireOutput::stop()
{
    if (!m_stream)
        return;
    auto& stream = *m_stream;
    pw_thread_loop_lock(stream.loop);
    stream.stopping = true;
    // The stream's callback reads the MIDI ports until the stream is gone.
    if (stream.stream)
        pw_stream_destroy(stream.stream);
    stream.midi.reset();
    if (stream.core)
        pw_core_disconnect(stream.core);
    if (stream.context)
        pw_context_destroy(stream.context);
    pw_thread_loop_unlock(stream.loop);
    pw_thread_loop_stop(stream.loop);
    pw_thread_loop_destroy(stream.loop);
    m_stream.reset();
}

void PipeWireOutput::Stream::process(void* self) noexcept
{
    auto& stream = *static_cast<Stream*>(self);
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream.stream);
    if (!buffer)
        return;
    auto& channels = *buffer->buffer;
    if (channels.n_datas >= 2 && channels.datas[0].data && channels.datas[1].data) {
        auto frames = std::min(channels.datas[0].maxsize, channels.datas[1].maxsize) / sizeof(float);
        if (buffer->requested)
            frames = std::min<std::size_t>(frames, buffer->requested);
        stream.output.m_latencyFrames.store(stream.latencyFrames());
        if (auto* position = stream.position.load())
            stream.midi->receiveDue(*position, static_cast<std::uint32_t>(frames));
        stream.renderer.render(
            static_cast<float*>(channels.datas[0].data), static_cast<float*>(channels.datas[1].data), frames);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            auto& chunk = *channels.datas[channel].chunk;
            chunk.offset = 0;
            chunk.stride = sizeof(float);
            chunk.size = static_cast<std::uint32_t>(frames * sizeof(float));
        }
    }
    pw_stream_queue_buffer(stream.stream, buffer);
}

std::uint32_t PipeWireOutput::Stream::latencyFrames() const noexcept
{
    pw_time time {};
    if (pw_stream_get_time_n(stream, &time, sizeof time) != 0 || time.rate.denom == 0 || time.delay < 0)
        return 0;
    // The delay counts in the graph's rate, which need not be the stream's.
    auto delay = static_cast<double>(time.delay) * time.rate.num * output.m_sampleRate / time.rate.denom;
    return static_cast<std::uint32_t>(std::lround(delay) + static_cast<long>(time.buffered));
}

void PipeWireOutput::Stream::stateChanged(
    void* self, pw_stream_state, pw_stream_state state, const char*) noexcept
{
    // The daemon going away puts the stream in error; taking the stream down on purpose is no loss.
    auto& stream = *static_cast<Stream*>(self);
    if (!stream.stopping && (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED))
        stream.output.reportLost();
}

void PipeWireOutput::Stream::ioChanged(void* self, std::uint32_t id, void* area, std::uint32_t size) noexcept
{
    if (id == SPA_IO_Position)
        static_cast<Stream*>(self)->position
            = size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area) : nullptr;
}

} // namespace tilebeat
