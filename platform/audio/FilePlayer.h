#pragma once

#include "platform/audio/DecodedAudio.h"
#include "platform/sound/AudioGraph.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace tilebeat {

class GraphEngine;
class Mp3File;
class TimePitch;

// Plays a whole file held in memory. The main-thread side of a play: the playing flag, the volume, and
// what the audio thread publishes about the play (its position, its end).
class FilePlayer final : public PlayerNode {
public:
    FilePlayer(GraphEngine&, std::shared_ptr<Mp3File>);

    // FIXME: Repetition on is not supported; every play is heard once.
    void setRepetition(Repetition) override { }
    // The whole file is always in memory, as it is short.
    void setBuffering(Buffering) override { }
    void prepare() override;
    void setVolume(double gain) override
    {
        m_volume.store(static_cast<float>(gain), std::memory_order_relaxed);
    }
    void play(double startSeconds, double endSeconds) override;
    void stop() override;
    bool isPlaying() const override;
    std::optional<double> playedFraction() const override;

    // Main thread. Waits for the decoding on first use.
    const DecodedAudio& audio();
    TimePitch* timePitch() const { return m_timePitch; }
    void setTimePitch(TimePitch* node) { m_timePitch = node; }
    // A new play from `fromFrame` to `endFrame`; returns its generation.
    std::uint32_t beginPlay(std::size_t endFrame, bool throughStretcher);
    void markThroughStretcher() { m_throughStretcher = true; }
    bool playsThroughStretcher() const { return m_throughStretcher; }
    std::size_t playEndFrame() const { return m_playEndFrame; }
    std::uint32_t generation() const { return m_generation; }
    // The engine stopped: nothing plays any more.
    void forgetPlay() { m_playing = false; }
    // Input frames passed and output frames rendered by the current play, as the audio thread last
    // published them.
    std::size_t playedInputFrames() const { return m_inputFrame.load(std::memory_order_acquire); }
    std::size_t renderedFrames() const { return m_renderedFrames.load(std::memory_order_acquire); }

    // Audio thread.
    float volume() const { return m_volume.load(std::memory_order_relaxed); }
    void publishProgress(std::size_t inputFrame, std::size_t renderedFrames)
    {
        m_inputFrame.store(inputFrame, std::memory_order_release);
        m_renderedFrames.store(renderedFrames, std::memory_order_release);
    }
    void publishEnd(std::uint32_t generation)
    {
        m_endedGeneration.store(generation, std::memory_order_release);
    }

private:
    GraphEngine& m_engine;
    std::shared_ptr<Mp3File> m_file;
    std::shared_ptr<const DecodedAudio> m_audio;
    TimePitch* m_timePitch = nullptr;
    bool m_playing = false;
    bool m_throughStretcher = false;
    std::uint32_t m_generation = 0;
    std::size_t m_playEndFrame = 0;
    std::atomic<float> m_volume = 1.0f;
    std::atomic<std::uint32_t> m_endedGeneration = 0;
    std::atomic<std::size_t> m_inputFrame = 0;
    std::atomic<std::size_t> m_renderedFrames = 0;
};

} // namespace tilebeat
