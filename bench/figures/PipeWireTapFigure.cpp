// Tap to first frame at the sink on the PipeWire output, with the graph held at a 256-frame quantum:
// a capture stream of this process records the sink, and takes the time of the loop's first sample
// from the graph's clock (the cycle's start, plus the sample's place in the cycle).

#include "bench/Figures.h"
#include "bench/Measure.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/outputs/AudioOutputs.h"
#include "platform/pipewire/PipeWireStream.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <pipewire/pipewire.h>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

// Plays a loop through the engine again and again and records the sink it reaches, with both ends
// of each measurement in nanoseconds of one clock. The main thread taps; the listener's loop
// answers through two atomics, a run of silent cycles and the time of the first loud sample. Each
// tap keeps the order silence, listen(), play, sound, stop, since a time is stored only after
// enough silence and only while none is held. The worst of each repetition and the latencies of
// all taps then become the two findings.
constexpr unsigned quantum = 256;
constexpr std::size_t taps = 16;
constexpr int repetitions = 5;

// Reads the clock that PipeWire's stream times are also given in, so that a tap's time can be
// subtracted from soundAt() directly.
std::int64_t monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Records the sink on a thread loop of its own; tells when sound first comes after silence.
class SinkListener {
public:
    SinkListener()
    {
        pw_init(nullptr, nullptr);
        m_loop = pw_thread_loop_new("bench-sink-listener", nullptr);
        auto* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
            PW_KEY_STREAM_CAPTURE_SINK, "true", PW_KEY_TARGET_OBJECT, PipeWireSession::sinkName, nullptr);
        // Static, because the stream keeps a pointer to this table rather than a copy.
        static const pw_stream_events events = [] {
            pw_stream_events handlers {};
            handlers.version = PW_VERSION_STREAM_EVENTS;
            handlers.process = process;
            return handlers;
        }();
        pw_thread_loop_lock(m_loop);
        m_stream = pw_stream_new_simple(
            pw_thread_loop_get_loop(m_loop), "bench listener", properties, &events, this);
        // One channel, so that an index into a buffer is a frame number, which process() turns
        // into time.
        bool connected = connectFloatStream(
            m_stream, PW_DIRECTION_INPUT, PipeWireSession::sampleRate, 1, StreamLinking::Automatic);
        pw_thread_loop_unlock(m_loop);
        if (!connected || pw_thread_loop_start(m_loop) != 0)
            throw std::runtime_error("cannot record the sink");
    }
    ~SinkListener()
    {
        // The loop's thread is still running here, so the stream is destroyed under the lock. The
        // stop has to come after the unlock: it waits for that thread to end, which could deadlock
        // with the lock held.
        pw_thread_loop_lock(m_loop);
        pw_stream_destroy(m_stream);
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        pw_thread_loop_destroy(m_loop);
    }
    SinkListener(const SinkListener&) = delete;
    SinkListener& operator=(const SinkListener&) = delete;

    // The count restarts at every sounding buffer, so this asks for at least nine silent ones in a
    // row.
    bool hearsSilence() const { return m_silentCycles.load() > 8; }
    // Clears the last sound heard; the next comes after silence.
    void listen() { m_soundAt = 0; }
    std::int64_t soundAt() const { return m_soundAt.load(); }

private:
    static void process(void* self)
    {
        auto& listener = *static_cast<SinkListener*>(self);
        auto* buffer = pw_stream_dequeue_buffer(listener.m_stream);
        if (!buffer)
            return;
        auto& data = buffer->buffer->datas[0];
        const auto* samples = static_cast<const float*>(data.data);
        auto count = data.chunk->size / sizeof(float);
        // The time reported is that of the first sample beyond 0.1 in either direction, not of the
        // first one that differs from zero. An empty buffer finds nothing and counts as silent.
        const auto* sounding = samples
            ? std::find_if(samples, samples + count, [](float sample) { return std::abs(sample) > 0.1f; })
            : nullptr;
        if (!samples || sounding == samples + count) {
            ++listener.m_silentCycles;
        } else {
            // Zero stands for no sound yet. Later buffers of the same play leave the time alone,
            // as the silent count is back at zero by then.
            if (listener.m_silentCycles > 8 && listener.m_soundAt == 0) {
                pw_time time {};
                pw_stream_get_time_n(listener.m_stream, &time, sizeof(time));
                // Multiplied before dividing, to keep whole nanoseconds: at 48000 Hz, sample 96
                // would add 96 * 1e9 / 48000 = 2,000,000 ns.
                listener.m_soundAt = time.now
                    + (sounding - samples) * std::int64_t { 1'000'000'000 } / PipeWireSession::sampleRate;
            }
            listener.m_silentCycles = 0;
        }
        // Silent or not, the buffer goes back, or the stream would run out of them.
        pw_stream_queue_buffer(listener.m_stream, buffer);
    }

    pw_thread_loop* m_loop = nullptr;
    pw_stream* m_stream = nullptr;
    std::atomic<int> m_silentCycles = 0;
    std::atomic<std::int64_t> m_soundAt = 0;
};

} // namespace

std::vector<Finding> measurePipeWireTapLatency()
{
    TemporaryDirectory directory;
    PipeWireSession pipeWire;
    runCommand("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(quantum));
    PolledMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    auto loop = directory.path() / "sine.mp3";
    writeMp3(loop, sine(1000, 44100));
    auto output = openAudioOutput(AudioOutputChoice::PipeWire);
    if (output.isError())
        throw std::runtime_error(output.error().message);
    LinuxAudioSession session;
    GraphEngine engine(session, std::move(output.value()));
    auto player = startOneLoop(engine, loop).player;
    SinkListener listener;

    auto quantumNanoseconds = quantum * 1e9 / PipeWireSession::sampleRate;
    std::vector<double> worstOfEach;
    std::vector<double> all;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        double worst = 0;
        for (std::size_t tap = 0; tap < taps; ++tap) {
            if (!eventually([&] { return listener.hearsSilence(); }))
                throw std::runtime_error("the sink does not fall silent");
            // Cleared before the tap: a time left from the previous tap would end the wait below
            // at once.
            listener.listen();
            // Taps spread over the phase of a cycle.
            std::this_thread::sleep_for(
                std::chrono::nanoseconds(static_cast<std::int64_t>(quantumNanoseconds * tap / taps)));
            // Taken after the sleep, so that oversleeping shifts the tap's phase but adds nothing
            // to its latency.
            auto tappedAt = monotonicNanoseconds();
            player->play(0, 0);
            if (!eventually([&] { return listener.soundAt() != 0; }))
                throw std::runtime_error("the sink did not hear the tap");
            // Uses the time stored by the listener, so the polling delay of the wait above does
            // not count.
            auto latency = static_cast<double>(listener.soundAt() - tappedAt) / 1e6;
            worst = std::max(worst, latency);
            all.push_back(latency);
            // The next tap waits for silence, which needs this play ended.
            player->stop();
            mainQueue.runPendingTasks();
        }
        worstOfEach.push_back(worst);
    }
    MainQueue::install(nullptr);

    // The stream's period is the graph's quantum, whatever the engine asks for: the goal is two quanta.
    auto goalMilliseconds = 2 * quantum * 1e3 / PipeWireSession::sampleRate;
    Measurement goal { goalMilliseconds, "ms" };
    // The goal is judged on the median of the five worsts; the median of all 80 taps is reported
    // without a verdict.
    auto worst = median(worstOfEach);
    return {
        { "11 PipeWire tap",
            "tap to first frame at the sink, 256-frame quantum, worst of 16 taps (median of 5)",
            { worst, "ms" }, "one quantum + one period (the quantum)", goal, worst / goalMilliseconds,
            "at most 1", worst <= goalMilliseconds },
        { "11 PipeWire tap", "the same, median of every tap", { median(all), "ms" },
            "one quantum + one period (the quantum)", goal, median(all) / goalMilliseconds, "",
            std::nullopt },
    };
}

} // namespace tilebeat
