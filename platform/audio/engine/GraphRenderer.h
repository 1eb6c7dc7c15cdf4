#pragma once

// The audio-thread side of the engine: at each cycle it takes the main thread's commands from a lock-free
// queue, starts the plays the audio thread was asked to start, and mixes every loop's plays into the
// output. It tells what happened to the plays through a second lock-free queue, which a worker thread
// carries to the main thread. Nothing here allocates, locks, logs or waits while rendering.

#include "platform/audio/engine/AudioRenderer.h"
#include "platform/core/SingleProducerQueue.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tilebeat {

class StretchStream;
class StretchStreamPool;
class Voice;
class WorkerThread;
struct DecodedAudio;
struct LoopHead;

// Where the stretch streams are filled: ahead on the worker thread for an output that keeps real time,
// or in the cycle itself for one that renders only when asked, as fast as it can.
enum class StretchTiming {
    Ahead,
    InCycle,
};

// A play: its loop, its frames and whether they repeat, the rate it starts at, its head and stream (either
// may be null), its generation.
struct PlayRequest {
    Voice* voice = nullptr;
    const DecodedAudio* audio = nullptr;
    std::size_t fromFrame = 0;
    std::size_t endFrame = 0;
    bool repeats = false;
    double rate = 1.0;
    const LoopHead* head = nullptr;
    StretchStream* stream = nullptr;
    std::uint32_t generation = 0;
};

struct VoiceCommand {
    enum class Kind {
        Play,
        Stop,
    };
    Kind kind = Kind::Stop;
    PlayRequest play;
};

struct VoiceEvent {
    enum class Kind {
        ReachedEnd,
        StartedOnAudioThread,
    };
    Kind kind = Kind::ReachedEnd;
    Voice* voice = nullptr;
    std::uint32_t generation = 0;
};

class GraphRenderer final : public AudioRenderer {
public:
    GraphRenderer(StretchStreamPool&, StretchTiming);

    // Main thread, before the output starts: `worker` is woken after every cycle, to carry the events away.
    void setWorker(WorkerThread* worker) { m_worker = worker; }
    // Main thread, while the output is stopped.
    void setVoices(std::vector<Voice*>);
    // Main thread, while the output is stopped: ends every play, and drops what was queued for them.
    void endEverything();
    // Main thread: the commands reach the audio thread together, in one cycle. False when the queue is
    // full, which it is only when the audio thread has stalled: the commands are then lost, as late ones
    // would be.
    [[nodiscard]] bool send(const VoiceCommand* commands, std::size_t count);

    // Audio thread, between cycles: starts `play` (its generation is counted here) at `frameOffset` frames
    // into the next cycle, fading out every other loop there. False when too many starts and stops wait
    // already.
    bool startAt(const PlayRequest& play, std::uint32_t frameOffset) noexcept;
    // Fades out every loop at `frameOffset` frames into the next cycle; false as for a start.
    bool stopAllAt(std::uint32_t frameOffset) noexcept;
    void render(float* left, float* right, std::size_t frames) noexcept override;

    // The worker thread.
    bool takeEvent(VoiceEvent& event) { return m_events.pop(event); }

private:
    // A start of `play`, or with no voice, a stop of every loop.
    struct PendingChange {
        PlayRequest play;
        std::size_t frameOffset = 0;
    };

    void apply(const VoiceCommand&) noexcept;
    void start(const PlayRequest&) noexcept;
    bool addPending(const PendingChange&) noexcept;
    void applyPending(const PendingChange&) noexcept;
    void mix(float* left, float* right, std::size_t frames) noexcept;
    void tell(VoiceEvent::Kind, Voice&, std::uint32_t generation) noexcept;

    StretchStreamPool& m_streams;
    StretchTiming m_timing;
    WorkerThread* m_worker = nullptr;
    // Read by the audio thread; changed only while the output is stopped.
    std::vector<Voice*> m_voices;
    std::vector<float> m_scratch;
    SingleProducerQueue<VoiceCommand, 256> m_commands;
    SingleProducerQueue<VoiceEvent, 256> m_events;
    // Audio thread only.
    std::array<PendingChange, 16> m_pending {};
    std::size_t m_pendingCount = 0;
};

} // namespace tilebeat
