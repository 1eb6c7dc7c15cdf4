#pragma once

#include "platform/audio/DecodedAudio.h"

#include <cstddef>
#include <cstdint>

namespace tilebeat {

class StretchStream;
struct LoopHead;

// The mixing buffers a play renders into, each of at least the block's frames.
struct PlayScratch {
    float* left;
    float* right;
    float* otherLeft;
    float* otherRight;
};

// One play of a loop, on the audio thread. It copies frames from one of three places: the loop itself
// (at rate 1.0), the loop's head stretched ahead at the play's rate, or its stretch stream, which a
// worker fills ahead. It crosses over to the stream when the rate moves or the head runs out, over a
// short fade, and both sources hold the same frames there. The play owns its stream until it ends.
// Nothing here allocates, locks or waits.
class Play {
public:
    // A stop fades the play out over this many frames rather than cutting it, which would click.
    static constexpr std::size_t fadeFrames = 64;
    // The cross-over from the loop or its head to the stream.
    static constexpr std::size_t crossFrames = 128;

    // Plays frames `fromFrame` to `endFrame` of `audio`: from the loop itself when `head` is null and
    // `rate` is 1.0, else from the head if there is one, else from the stream once it is ready.
    void start(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, double rate,
        const LoopHead* head, StretchStream*, std::uint32_t generation);
    void fadeOut();
    // Ends the play at once and lets its stream go.
    void end();

    // Adds up to `frames` frames, scaled by `gain`, into the bus. Returns true when the play reached its
    // end during this call.
    bool renderAdding(float* busLeft, float* busRight, std::size_t frames, float gain, double rate,
        const PlayScratch&) noexcept;

    bool isActive() const { return m_active; }
    std::uint32_t generation() const { return m_generation; }
    // Frames rendered since the play started.
    std::size_t renderedFrames() const { return m_index; }

private:
    enum class Source {
        Loop,
        Head,
        Stream,
    };

    // Fills `frames` frames, silence where the stream is not ready yet; returns the frames of the play.
    std::size_t render(std::size_t frames, double rate, const PlayScratch&) noexcept;
    // Frames the loop or the head still holds from the play's position.
    std::size_t ownFramesLeft() const noexcept;
    void copyOwn(float* left, float* right, std::size_t frames) const noexcept;
    bool wantsStream(double rate) const noexcept;
    // The head runs out before the play does, and the stream goes on from there.
    bool continuesInStream() const noexcept;
    bool reachedEnd() const noexcept;

    bool m_active = false;
    bool m_ended = false;
    Source m_source = Source::Loop;
    const DecodedAudio* m_audio = nullptr;
    std::size_t m_fromFrame = 0;
    std::size_t m_endFrame = 0;
    const LoopHead* m_head = nullptr;
    StretchStream* m_stream = nullptr;
    std::uint32_t m_generation = 0;
    // Output frames played since the start: the stream's index.
    std::size_t m_index = 0;
    std::size_t m_crossFramesDone = 0;
    bool m_crossing = false;
    bool m_fading = false;
    std::size_t m_fadeFramesLeft = 0;
};

} // namespace tilebeat
