#pragma once

// The audio-thread side of the engine: at each cycle it takes the main thread's commands from a lock-free
// queue, starts the plays the audio thread was asked to start, and mixes every loop's plays into the
// output. A start asked for while there is a launch grid waits for the grid's next line (the shared
// source's, or the sounding loop's own) and begins there to the frame; so does a stop asked for on the
// grid, which fades its loop out there. It tells what happened to the plays through a second lock-free queue, which a worker thread
// carries to the main thread. Nothing here allocates, locks, logs or waits while rendering.

#include "platform/audio/engine/AudioRenderer.h"
#include "platform/audio/engine/LoopGrid.h"
#include "platform/audio/engine/Voice.h"
#include "platform/core/SingleProducerQueue.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace tilebeat {

class OutputDriver;
class StretchStream;
class StretchStreamPool;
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
// may be null), its generation, and whether it waits for the next line of the beat grid.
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
    bool onGrid = false;
};

struct VoiceCommand {
    enum class Kind {
        Play,
        Stop,
        StopOnGrid,
        CancelStopOnGrid,
    };
    Kind kind = Kind::Stop;
    PlayRequest play;
};

struct VoiceEvent {
    enum class Kind {
        ReachedEnd,
        StartedOnAudioThread,
        StoppedOnGrid,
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
    // Main thread, while the output is stopped: the output that pulls, at `sampleRate`; its frames are
    // counted from its start.
    void setOutput(const OutputDriver&, unsigned sampleRate);
    // Main thread, while the output is stopped.
    void setVoices(std::vector<Voice*>);
    // Any thread: how starts asked for from now on wait for the beat grid; 0 beats: they do not.
    void setLaunchGrid(unsigned beatsPerLine, bool legato);
    bool hasLaunchGrid() const { return m_beatsPerLine.load(std::memory_order_relaxed) > 0; }
    // Any thread: the grid to wait for, or null for the sounding loop's own.
    void setBeatSource(BeatSource* source) { m_source.store(source, std::memory_order_release); }
    // Main thread, while the output is stopped: ends every play, and drops what was queued for them.
    void endEverything();
    // Main thread: the commands reach the audio thread together, in one cycle. False when the queue is
    // full, which it is only when the audio thread has stalled: the commands are then lost, as late ones
    // would be.
    [[nodiscard]] bool send(const VoiceCommand* commands, std::size_t count);

    // Audio thread, between cycles: starts `play` (its generation is counted here) at `frameOffset` frames
    // into the next cycle, or on the grid's next line when it is on the grid, fading out every other loop
    // there. False when too many starts and stops wait already.
    bool startAt(const PlayRequest& play, std::uint32_t frameOffset) noexcept;
    // Fades out every loop at `frameOffset` frames into the next cycle; false as for a start.
    bool stopAllAt(std::uint32_t frameOffset) noexcept;
    void render(float* left, float* right, std::size_t frames) noexcept override;

    // The worker thread.
    bool takeEvent(VoiceEvent& event) { return m_events.pop(event); }

private:
    // A start of `play`, or with `stopsPlay` a stop of it that waited for its line, or with no voice a
    // stop of every loop; `onset` for a start.
    struct PendingChange {
        PlayRequest play;
        std::size_t frameOffset = 0;
        Onset onset = Onset::AfterFades;
        bool stopsPlay = false;
    };
    // A start on the grid, and once a cycle has seen the grid, the beat of the line it waits for.
    struct WaitingStart {
        PlayRequest play;
        std::optional<double> lineBeat;
    };
    // A stop on the grid of the play of `generation`, and the beat of its line as for a start.
    struct WaitingStop {
        Voice* voice = nullptr;
        std::uint32_t generation = 0;
        std::optional<double> lineBeat;
    };

    void apply(const VoiceCommand&, std::optional<BeatPosition> grid) noexcept;
    void start(const PlayRequest&, std::size_t frameOffset, Onset) noexcept;
    bool addPending(const PendingChange&) noexcept;
    void applyPending(const PendingChange&, std::size_t frameOffset) noexcept;
    std::optional<BeatPosition> gridPosition(const CycleTiming&) noexcept;
    // A start on the grid waits when there is a grid, else begins at `frameOffset`.
    void waitOrStart(const PlayRequest&, std::size_t frameOffset, std::optional<BeatPosition> grid) noexcept;
    // Moves the audio thread's own starts on the grid out of the pending changes, into the wait.
    void takeGridStarts(std::optional<BeatPosition> grid) noexcept;
    // Places the start that waits on its line once the line falls in this cycle.
    void placeWaiting(std::optional<BeatPosition> grid) noexcept;
    // The same for the stop that waits; at once when there is no grid to wait for.
    void placeWaitingStop(std::optional<BeatPosition> grid) noexcept;
    // Begins the waiting start where the sounding loop stands at its line, when it can.
    void moveToLegato(WaitingStart&, const BeatPosition& grid) noexcept;
    void dropWaiting() noexcept;
    void mix(float* left, float* right, std::size_t frames) noexcept;
    void tell(VoiceEvent::Kind, Voice&, std::uint32_t generation) noexcept;

    StretchStreamPool& m_streams;
    StretchTiming m_timing;
    WorkerThread* m_worker = nullptr;
    const OutputDriver* m_output = nullptr;
    unsigned m_sampleRate = 0;
    std::atomic<unsigned> m_beatsPerLine = 0;
    std::atomic<bool> m_legato = false;
    std::atomic<BeatSource*> m_source = nullptr;
    // Read by the audio thread; changed only while the output is stopped.
    std::vector<Voice*> m_voices;
    std::vector<float> m_scratch;
    SingleProducerQueue<VoiceCommand, 256> m_commands;
    SingleProducerQueue<VoiceEvent, 256> m_events;
    // Audio thread only.
    std::array<PendingChange, 16> m_pending {};
    std::size_t m_pendingCount = 0;
    WaitingStart m_waiting;
    WaitingStop m_waitingStop;
    LoopGrid m_ownGrid;
    // The output frames rendered since the output started, and the cycle being rendered.
    std::uint64_t m_frame = 0;
    CycleTiming m_cycle;
};

} // namespace tilebeat
