#pragma once

#include "platform/audio/Voice.h"
#include "platform/sound/AudioGraph.h"

#include <atomic>
#include <memory>

namespace tilebeat {

class FilePlayer;
class GraphEngine;

// Changes the rate of its player's loop without changing its pitch. Its audio-thread side holds the
// loop's plays: the one that sounds and one that fades out after a stop.
class TimePitch final : public TimePitchNode {
public:
    // FIXME: Only a pitch of 0 cents is supported; the stretcher keeps the recorded pitch.
    TimePitch(GraphEngine&, std::shared_ptr<FilePlayer>, double rate);

    void setRate(double rate) override;
    double rate() const override { return m_rate.load(std::memory_order_relaxed); }

    FilePlayer& player() const { return *m_player; }

    // Audio thread, and the main thread while the output is stopped.
    void startVoice(const DecodedAudio&, std::size_t fromFrame, std::size_t endFrame, Stretcher*,
        std::uint32_t generation);
    void stopVoice();
    void handOver(Stretcher*, std::size_t atFrame, std::uint32_t generation);
    void endVoices();
    void renderAdding(float* busLeft, float* busRight, std::size_t frames, float* scratchLeft,
        float* scratchRight) noexcept;

private:
    GraphEngine& m_engine;
    std::shared_ptr<FilePlayer> m_player;
    std::atomic<double> m_rate;
    Voice m_voice;
    Voice m_fadingVoice;
};

} // namespace tilebeat
