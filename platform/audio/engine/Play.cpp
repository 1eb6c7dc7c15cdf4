/*
 * Renders one play from up to three sources: the loop's decoded frames, a head stretched
 * beforehand and a stretch stream. One index, counted in output frames from the play's start,
 * serves them all, so a change of source carries on at the same index. Starting a play picks its
 * first source, rendering moves between sources by short fades, and the mixing step on top adds
 * gain and the final fade-out. Each rendered cycle ends by telling the stream how far the play has
 * come and how much it is wanted.
 */
#include "platform/audio/engine/Play.h"

#include "platform/audio/stretch/LoopHead.h"
#include "platform/audio/stretch/StretchStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tilebeat {

// Ends the earlier play first, so that its stream is finished before the pointer is replaced. The
// end is cut to the audio's length and the start to that end, so the length cannot wrap: from 900
// to 500 becomes 500 to 500, an empty play. The audio and head are kept as pointers and must
// outlive the play.
void Play::start(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, bool repeats,
    double rate, const LoopHead* head, StretchStream* stream, std::uint32_t generation)
{
    end();
    m_active = true;
    m_ended = false;
    m_audio = &audio;
    m_endFrame = std::min(endFrame, audio.frameCount());
    m_fromFrame = std::min(fromFrame, m_endFrame);
    // A repeat of no frames is a play of none, which ends at once.
    m_repeats = repeats && m_fromFrame < m_endFrame;
    m_head = head;
    m_stream = stream;
    m_generation = generation;
    m_index = 0;
    m_crossing = false;
    m_fading = false;
    m_startRate = rate;
    m_keptRate = true;
    m_handingOver = false;
    if (head)
        m_source = Source::Head;
    else
        m_source = rate == 1.0 ? Source::Loop : Source::Stream;
}

// A second call leaves a running fade alone instead of starting it again at full level. The count
// runs down in renderAdding, which ends the play at zero.
void Play::fadeOut()
{
    if (!m_active || m_fading)
        return;
    m_fading = true;
    m_fadeFramesLeft = fadeFrames;
}

void Play::end()
{
    if (m_stream)
        m_stream->finish();
    m_stream = nullptr;
    m_active = false;
}

// Frames the play can still give without the stream. The inner minimum stops the unsigned
// subtraction from wrapping: an index of 1200 in a loop of 1000 leaves 0.
std::size_t Play::ownFramesLeft() const noexcept
{
    switch (m_source) {
    case Source::Loop:
        if (m_repeats)
            return std::numeric_limits<std::size_t>::max();
        return m_endFrame - m_fromFrame - std::min(m_index, m_endFrame - m_fromFrame);
    case Source::Head:
        return m_head->frameCount - std::min(m_index, m_head->frameCount);
    case Source::Stream:
        break;
    }
    return 0;
}

void Play::copyOwn(float* left, float* right, std::size_t frames) const noexcept
{
    if (m_source == Source::Loop) {
        // Round the loop's frames, for a play that repeats: its last frame is followed by its first.
        auto length = m_endFrame - m_fromFrame;
        // With frames 100 to 400 and an index of 250, a request for 100 copies 50 from frame 350,
        // then 50 from frame 100. A play that does not repeat must ask for no more than
        // ownFramesLeft, or it would wrap too.
        for (std::size_t done = 0; done < frames;) {
            auto from = m_fromFrame + (m_index + done) % length;
            auto count = std::min(frames - done, m_endFrame - from);
            std::copy_n(m_audio->left.data() + from, count, left + done);
            std::copy_n(m_audio->right.data() + from, count, right + done);
            done += count;
        }
        return;
    }
    std::copy_n(m_head->left.data() + m_index, frames, left);
    std::copy_n(m_head->right.data() + m_index, frames, right);
}

bool Play::outlastsHead() const noexcept
{
    return !m_head->isWholePlay || m_repeats;
}

bool Play::continuesInStream() const noexcept
{
    return m_source == Source::Head && outlastsHead() && m_stream;
}

// A head with no stream behind it ends the play at its last frame, even where the play is longer.
bool Play::reachedEnd() const noexcept
{
    if (m_source == Source::Stream)
        return !m_stream || m_stream->endsBefore(m_index);
    return ownFramesLeft() == 0 && !continuesInStream();
}

bool Play::wantsStream(double rate) const noexcept
{
    switch (m_source) {
    case Source::Loop:
        return rate != 1.0;
    case Source::Head:
        return rate != m_head->rate || (outlastsHead() && ownFramesLeft() <= crossFrames);
    case Source::Stream:
        break;
    }
    return false;
}

// A read that came up short makes the stream's frames urgent. A play still on its own frames asks
// for them ahead once it is fading over or its rate has left the one it started at.
StretchStream::Wanted Play::wanted(double rate, bool waiting) const noexcept
{
    if (m_source == Source::Stream)
        return waiting ? StretchStream::Wanted::Now : StretchStream::Wanted::Ahead;
    if (m_crossing || m_handingOver || rate != m_startRate)
        return StretchStream::Wanted::Ahead;
    return StretchStream::Wanted::Nothing;
}

std::size_t Play::ownUntil() const noexcept
{
    if (m_source == Source::Stream)
        return m_index;
    return continuesInStream() ? m_head->frameCount : StretchStream::noIndex;
}

// The same index means the same place in the copy only for a play of the whole loop from frame 0
// that has kept one rate since its start. Both sides must also hold a full fade, since
// beginHandOver reads that much of each at once.
bool Play::takesCopy(const LoopHead* copy, double rate) const noexcept
{
    return copy && m_source == Source::Stream && !m_handingOver && m_keptRate && copy->rate == rate
        && m_fromFrame == 0 && m_endFrame == m_audio->frameCount() && m_index + crossFrames < copy->frameCount
        && m_stream && m_stream->readyFrom(m_index) >= crossFrames;
}

// Measures how alike the two sources are over the coming fade, from 1 for the same shape through 0
// for unrelated or silent to -1 for opposite. The index stays put, so handOver reads the same
// stream frames again.
void Play::beginHandOver(const LoopHead* copy, const PlayScratch& scratch) noexcept
{
    m_stream->read(m_index, scratch.otherLeft, scratch.otherRight, crossFrames);
    double together = 0;
    double streamPower = 0;
    double copyPower = 0;
    for (std::size_t frame = 0; frame < crossFrames; ++frame) {
        for (auto [stream, copied] : { std::pair { scratch.otherLeft[frame], copy->left[m_index + frame] },
                 std::pair { scratch.otherRight[frame], copy->right[m_index + frame] } }) {
            together += stream * copied;
            streamPower += stream * stream;
            copyPower += copied * copied;
        }
    }
    auto power = std::sqrt(streamPower * copyPower);
    m_likeness = power > 0 ? static_cast<float>(together / power) : 0.0f;
    m_handingOver = true;
    m_crossFramesDone = 0;
    m_head = copy;
}

std::size_t Play::handOver(float* left, float* right, std::size_t frames, const PlayScratch& scratch) noexcept
{
    // A fade may span several cycles; m_crossFramesDone carries its progress from one to the next.
    frames = std::min(frames, crossFrames - m_crossFramesDone);
    // The stream had the whole fade ready, and takes back no frame this close to the play.
    auto got = m_stream->read(m_index, left, right, frames);
    std::fill(left + got, left + frames, 0.0f);
    std::fill(right + got, right + frames, 0.0f);
    std::copy_n(m_head->left.data() + m_index, frames, scratch.otherLeft);
    std::copy_n(m_head->right.data() + m_index, frames, scratch.otherRight);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double toCopy
            = static_cast<double>(m_crossFramesDone + frame + 1) / crossFrames * (std::numbers::pi / 2);
        // Equal power for frames unlike each other; for alike ones, the levels are brought back to one,
        // and for opposite ones, raised no more than twice.
        double streamLevel = std::cos(toCopy);
        double copyLevel = std::sin(toCopy);
        // Halfway, both levels are 0.707. At likeness 1 the power is 2, which scales each to 0.5,
        // so equal frames sum to one; at -1 it is 0, and the floor of 0.25 limits the scale to 2.
        double power = 1 + 2 * m_likeness * streamLevel * copyLevel;
        auto scale = 1 / std::sqrt(std::max(power, 0.25));
        streamLevel *= scale;
        copyLevel *= scale;
        left[frame] = static_cast<float>(left[frame] * streamLevel + scratch.otherLeft[frame] * copyLevel);
        right[frame] = static_cast<float>(right[frame] * streamLevel + scratch.otherRight[frame] * copyLevel);
    }
    m_crossFramesDone += frames;
    if (m_crossFramesDone == crossFrames) {
        m_handingOver = false;
        m_source = Source::Head;
    }
    return frames;
}

// Each turn of the loop takes frames from one source or one fade, then looks again at which source
// comes next. Returns the frames written before any silence.
std::size_t Play::render(
    std::size_t frames, double rate, const LoopHead* copy, const PlayScratch& scratch) noexcept
{
    std::size_t written = 0;
    bool waiting = false;
    if (rate != m_startRate)
        m_keptRate = false;
    while (written < frames && !m_ended) {
        auto wanted = frames - written;
        if (takesCopy(copy, rate))
            beginHandOver(copy, scratch);
        if (m_handingOver) {
            auto count = handOver(scratch.left + written, scratch.right + written, wanted, scratch);
            m_index += count;
            written += count;
            continue;
        }
        // Until the stream has the fade ready, or all that is left of the own frames, the play
        // stays on its own source, even at a rate that has moved.
        if (m_source != Source::Stream && !m_crossing && m_stream && wantsStream(rate)
            && m_stream->readyFrom(m_index) >= std::min(crossFrames, ownFramesLeft())) {
            m_crossing = true;
            m_crossFramesDone = 0;
        }
        if (m_source == Source::Stream) {
            if (!m_stream || m_stream->endsBefore(m_index)) {
                m_ended = true;
                break;
            }
            auto got = m_stream->read(m_index, scratch.left + written, scratch.right + written, wanted);
            m_index += got;
            written += got;
            // The index moves only by what was read, so after the silence the play resumes where
            // it stopped and skips nothing.
            if (got < wanted) {
                waiting = true;
                break;
            }
            continue;
        }

        auto own = ownFramesLeft();
        if (own == 0) {
            if (!continuesInStream()) {
                m_ended = true;
                break;
            }
            // The head ran out before a fade could finish, so the stream takes over at this index
            // without one.
            m_crossing = false;
            m_source = Source::Stream;
            continue;
        }
        auto count = std::min(wanted, own);
        if (m_crossing)
            count = std::min(count, crossFrames - m_crossFramesDone);
        else if (continuesInStream() && own > crossFrames)
            // The cross-over to the stream begins a fade's length before the head runs out.
            count = std::min(count, own - crossFrames);
        float* left = scratch.left + written;
        float* right = scratch.right + written;
        copyOwn(left, right, count);
        if (m_crossing) {
            // Both sources hold about the same sound here, so the fade only hides what little differs.
            auto got = m_stream->read(m_index, scratch.otherLeft, scratch.otherRight, count);
            for (std::size_t frame = 0; frame < got; ++frame) {
                float toStream = static_cast<float>(m_crossFramesDone + frame + 1) / crossFrames;
                left[frame] += (scratch.otherLeft[frame] - left[frame]) * toStream;
                right[frame] += (scratch.otherRight[frame] - right[frame]) * toStream;
            }
            m_crossFramesDone += got;
            if (got < count) {
                // The stream took its frames back, for a rate that moved back: the play keeps its own.
                m_crossing = false;
            } else if (m_crossFramesDone == crossFrames || count == own) {
                // Own frames that run out before the fade is full also hand over here.
                m_crossing = false;
                m_source = Source::Stream;
            }
        }
        m_index += count;
        written += count;
    }
    // Looks ahead, so a play whose last frame closes this cycle ends now, not one cycle later.
    if (!m_ended)
        m_ended = reachedEnd();
    if (m_stream)
        m_stream->consumedUpTo(m_index, wanted(rate, waiting), ownUntil());
    std::fill(scratch.left + written, scratch.left + frames, 0.0f);
    std::fill(scratch.right + written, scratch.right + frames, 0.0f);
    return written;
}

// Returns true only when the play reaches its end by itself; one that was faded out, or is not
// active, gives false. With 100 fade frames left, a cycle of 512 renders just 100 and the play
// ends.
bool Play::renderAdding(float* busLeft, float* busRight, std::size_t frames, float gain, double rate,
    const LoopHead* copy, const PlayScratch& scratch) noexcept
{
    if (!m_active)
        return false;
    if (m_fading)
        frames = std::min(frames, m_fadeFramesLeft);
    render(frames, rate, copy, scratch);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float level = gain;
        // The level falls from the count left before this cycle, so the slope goes on unbroken
        // from the last one.
        if (m_fading)
            level *= static_cast<float>(m_fadeFramesLeft - frame) / fadeFrames;
        busLeft[frame] += scratch.left[frame] * level;
        busRight[frame] += scratch.right[frame] * level;
    }
    if (m_fading) {
        m_fadeFramesLeft -= frames;
        if (m_fadeFramesLeft == 0 || m_ended)
            end();
        return false;
    }
    if (m_ended) {
        end();
        return true;
    }
    return false;
}

} // namespace tilebeat
