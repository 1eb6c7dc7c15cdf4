#pragma once

// The audio-thread side of the engine: at each cycle it takes the main thread's commands from a lock-free
// queue, starts the plays the audio thread was asked to start, and mixes every loop's plays into the
// output. It tells what happened to the plays through a second lock-free queue, which a worker thread
// carries to the main thread. Nothing here allocates, locks, logs or waits while rendering.

#include "platform/audio/AudioRenderer.h"
#include "platform/audio/SingleProducerQueue.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tilebeat {

class Stretcher;
class StretcherPool;
class Voice;
class WorkerThread;
struct DecodedAudio;

struct VoiceCommand {
    enum class Kind {
        Play,
        Stop,
        HandOver,
    };
    Kind kind = Kind::Stop;
    Voice* voice = nullptr;
    const DecodedAudio* audio = nullptr;
    Stretcher* stretcher = nullptr;
    std::size_t fromFrame = 0;
    std::size_t endFrame = 0;
    std::uint32_t generation = 0;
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
    explicit GraphRenderer(StretcherPool&);

    // Main thread, before the output starts: `worker` is woken after every cycle, to carry the events away.
    void setWorker(WorkerThread* worker) { m_worker = worker; }
    // Main thread, while the output is stopped.
    void setVoices(std::vector<Voice*>);
    // Main thread, while the output is stopped: ends every play, and drops what was queued for them.
    void endEverything();
    // Main thread. False when the queue is full, which it is only when the audio thread has stalled: the
    // command is then lost, as a late one would be.
    [[nodiscard]] bool send(const VoiceCommand&);

    // Audio thread, between cycles: starts the whole of `audio` on `voice` at `frameOffset` frames into the
    // next cycle, fading out every other loop there. False when too many starts wait for the cycle.
    bool startAt(Voice&, const DecodedAudio& audio, std::uint32_t frameOffset) noexcept;
    void render(float* left, float* right, std::size_t frames) noexcept override;

    // The worker thread.
    bool takeEvent(VoiceEvent& event) { return m_events.pop(event); }

private:
    struct PendingStart {
        Voice* voice = nullptr;
        const DecodedAudio* audio = nullptr;
        std::size_t frameOffset = 0;
    };

    void apply(const VoiceCommand&) noexcept;
    void startPending(const PendingStart&) noexcept;
    void mix(float* left, float* right, std::size_t frames) noexcept;
    void tell(VoiceEvent::Kind, Voice&, std::uint32_t generation) noexcept;

    StretcherPool& m_pool;
    WorkerThread* m_worker = nullptr;
    // Read by the audio thread; changed only while the output is stopped.
    std::vector<Voice*> m_voices;
    std::vector<float> m_scratch;
    SingleProducerQueue<VoiceCommand, 256> m_commands;
    SingleProducerQueue<VoiceEvent, 256> m_events;
    // Audio thread only.
    std::array<PendingStart, 16> m_pendingStarts {};
    std::size_t m_pendingStartCount = 0;
};

} // namespace tilebeat
