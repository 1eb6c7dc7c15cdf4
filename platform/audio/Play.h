#pragma once

#include "platform/audio/DecodedAudio.h"

#include <cstddef>
#include <cstdint>

namespace tilebeat {

class Stretcher;
class StretcherPool;

// One play of a loop, on the audio thread: the frames of the loop as they are, or through a stretcher
// when the rate is not 1.0. The play owns its stretcher until it ends, then gives it back to the pool.
// Nothing here allocates or locks.
class Play {
public:
    // A stop fades the play out over this many frames rather than cutting it, which would click.
    static constexpr std::size_t fadeFrames = 64;

    explicit Play(StretcherPool& pool)
        : m_pool(&pool)
    {
    }

    // Plays frames `fromFrame` to `endFrame`; a stretcher, when given, is pre-rolled for them.
    void start(const DecodedAudio&, std::size_t fromFrame, std::size_t endFrame, Stretcher*,
        std::uint32_t generation);
    // From input frame `atFrame` on, plays through `stretcher`, which is pre-rolled from that frame.
    void handOver(Stretcher*, std::size_t atFrame);
    void fadeOut();
    // Ends the play at once and gives its stretchers back.
    void end();

    // Adds up to `frames` frames, scaled by `gain`, into the bus; `scratch` holds at least `frames` frames.
    // Returns true when the play reached its end during this call.
    bool renderAdding(float* busLeft, float* busRight, std::size_t frames, float gain, double rate,
        float* scratchLeft, float* scratchRight) noexcept;

    bool isActive() const { return m_active; }
    bool isFading() const { return m_fading; }
    std::uint32_t generation() const { return m_generation; }
    std::size_t inputFrame() const { return m_inputFrame; }
    // Frames rendered since the play started.
    std::size_t renderedFrames() const { return m_renderedFrames; }

private:
    bool usesStretcher() const { return m_stretcher && !m_nextStretcher; }
    std::size_t render(float* left, float* right, std::size_t frames, double rate) noexcept;
    void releaseStretchers() noexcept;

    StretcherPool* m_pool;
    bool m_active = false;
    const DecodedAudio* m_audio = nullptr;
    std::size_t m_inputFrame = 0;
    std::size_t m_endFrame = 0;
    Stretcher* m_stretcher = nullptr;
    Stretcher* m_nextStretcher = nullptr;
    std::size_t m_handOverFrame = 0;
    std::uint32_t m_generation = 0;
    std::size_t m_renderedFrames = 0;
    std::size_t m_fadeFramesLeft = 0;
    bool m_fading = false;
};

} // namespace tilebeat
