#pragma once

#include "platform/audio/files/DecodedAudio.h"
#include "platform/audio/stretch/StretchStream.h"

#include <cstddef>
#include <cstdint>

namespace tilebeat {

struct LoopHead;

// The mixing buffers a play renders into, each of at least the block's frames.
struct PlayScratch {
    float* left;
    float* right;
    float* otherLeft;
    float* otherRight;
};

// One play of a loop, on the audio thread. It copies frames from one of three places: the loop itself
// (at rate 1.0), the loop's head stretched ahead at the play's rate (which may be the whole play, stretched
// with the offline engine), or its stretch stream, which a worker fills ahead. It crosses over to the
// stream when the rate moves or the head runs out, over a short fade; the stream starts at the input
// frame the play has reached, so both sources hold about the same sound there. A play on its stream moves
// over to the whole play stretched ahead once it is offered at the rate the play has kept from its start, at
// the same frame, over an equal-power fade, as the two engines' frames differ in phase; the fade is scaled by
// how alike the two are there, so that frames in phase do not swell. The play owns its stream until it ends.
//
// A play that repeats goes round its frames until it is stopped. At 1.0 it copies the loop round and
// round, its last frame followed by its first. At another rate its head, or its whole play stretched ahead,
// holds only the first time through: the play crosses over to its stream before they run out, and the
// stream, fed the loop round its end without a break, sounds every later repeat, each starting where
// the play's output stands for the repeat's first input frame.
// Nothing here allocates, locks or waits.
class Play {
public:
    // A stop fades the play out over this many frames rather than cutting it, which would click.
    static constexpr std::size_t fadeFrames = 64;
    // The cross-over from the loop or its head to the stream.
    static constexpr std::size_t crossFrames = 128;

    // Plays frames `fromFrame` to `endFrame` of `audio`, once or over and over: from the loop itself when
    // `head` is null and `rate` is 1.0, else from the head if there is one, else from the stream once it
    // is ready.
    void start(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, bool repeats,
        double rate, const LoopHead* head, StretchStream*, std::uint32_t generation);
    void fadeOut();
    // Ends the play at once and lets its stream go.
    void end();

    // Adds up to `frames` frames, scaled by `gain`, into the bus; `copy` is the loop's whole play
    // stretched ahead, if any. Returns true when the play reached its end during this call.
    bool renderAdding(float* busLeft, float* busRight, std::size_t frames, float gain, double rate,
        const LoopHead* copy, const PlayScratch&) noexcept;

    bool isActive() const { return m_active; }
    // The frames of its fade-out still to sound, or 0 when it does not fade.
    std::size_t fadeFramesLeft() const { return m_active && m_fading ? m_fadeFramesLeft : 0; }
    // The head the play reads, or null.
    const LoopHead* head() const
    {
        return m_active && (m_source == Source::Head || m_handingOver) ? m_head : nullptr;
    }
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
    std::size_t render(std::size_t frames, double rate, const LoopHead* copy, const PlayScratch&) noexcept;
    // Whether the play, on its stream, can move over to `copy` now.
    bool takesCopy(const LoopHead* copy, double rate) const noexcept;
    // Starts the fade to `copy`, once the stream has the frames of the whole fade.
    void beginHandOver(const LoopHead* copy, const PlayScratch&) noexcept;
    // Fills `frames` frames fading from the stream to the copy; returns those filled.
    std::size_t handOver(float* left, float* right, std::size_t frames, const PlayScratch&) noexcept;
    // Frames the loop or the head still holds from the play's position.
    std::size_t ownFramesLeft() const noexcept;
    void copyOwn(float* left, float* right, std::size_t frames) const noexcept;
    bool wantsStream(double rate) const noexcept;
    // What the play tells its stream after each cycle: what it wants from it, and where its own frames
    // end.
    StretchStream::Wanted wanted(double rate, bool waiting) const noexcept;
    std::size_t ownUntil() const noexcept;
    // The play goes on past its head's last frame: a head that is not the whole play, or any in a play
    // that repeats.
    bool outlastsHead() const noexcept;
    // The head runs out before the play does, and the stream goes on from there.
    bool continuesInStream() const noexcept;
    bool reachedEnd() const noexcept;

    bool m_active = false;
    bool m_ended = false;
    Source m_source = Source::Loop;
    const DecodedAudio* m_audio = nullptr;
    std::size_t m_fromFrame = 0;
    std::size_t m_endFrame = 0;
    bool m_repeats = false;
    const LoopHead* m_head = nullptr;
    StretchStream* m_stream = nullptr;
    std::uint32_t m_generation = 0;
    // Output frames played since the start: the stream's index.
    std::size_t m_index = 0;
    std::size_t m_crossFramesDone = 0;
    bool m_crossing = false;
    // The play has kept the rate it started at, so that its stream's frames and a copy's match.
    double m_startRate = 1.0;
    bool m_keptRate = true;
    bool m_handingOver = false;
    // How alike the stream and the copy are over the fade, from -1 to 1.
    float m_likeness = 0;
    bool m_fading = false;
    std::size_t m_fadeFramesLeft = 0;
};

} // namespace tilebeat
