/*
 * Lets a play read stretched frames that a worker makes ahead of it, through a ring buffer without
 * locks. tryTake claims a stream, begin describes the play, and repeated calls of work prime the
 * stretcher and keep the ring filled. Indexes count output frames since the play's start and keep
 * growing; only index % capacity gives the slot. The worker publishes frames through m_firstIndex
 * and m_writeIndex, and the play reports its position through consumedUpTo, which frees room.
 */
#include "platform/audio/StretchStream.h"

#include <algorithm>

namespace tilebeat {

namespace {

// The worker makes frames in blocks of this many.
constexpr std::size_t workBlock = 512;
// The fade from the frames made at the start rate to those of a stretcher primed at the new one.
constexpr std::size_t restartFrames = 256;

} // namespace

// m_discard holds one work block for each channel; restartAt borrows it for the old side of its
// fade.
StretchStream::StretchStream(unsigned sampleRate)
    : m_stretcher(sampleRate)
    , m_left(capacity)
    , m_right(capacity)
    , m_discard(2 * workBlock)
{
}

bool StretchStream::tryTake() noexcept
{
    auto expected = State::Free;
    // The exchange succeeds only from Free, so of two callers at once just one gets the stream.
    return m_state.compare_exchange_strong(expected, State::Taken, std::memory_order_acq_rel);
}

// Call it only after tryTake succeeded. The audio and the live rate are kept by pointer and must
// outlive the worker's use of them.
void StretchStream::begin(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame,
    double startRate, const std::atomic<double>& liveRate, Opening opening) noexcept
{
    m_audio = &audio;
    m_fromFrame = fromFrame;
    m_endFrame = endFrame;
    m_startRate = startRate;
    m_liveRate = &liveRate;
    m_following.store(false, std::memory_order_relaxed);
    m_firstIndex.store(unknownEnd, std::memory_order_relaxed);
    m_writeIndex.store(0, std::memory_order_relaxed);
    m_readIndex.store(0, std::memory_order_relaxed);
    m_waiting.store(opening == Opening::AtFirstFrame, std::memory_order_relaxed);
    m_endIndex.store(unknownEnd, std::memory_order_relaxed);
    // Stored last: the release makes all the fields above visible to the worker, whose acquire
    // load in work sees Begun.
    m_state.store(State::Begun, std::memory_order_release);
}

void StretchStream::work(std::size_t lead, std::size_t comesBackWithin)
{
    switch (m_state.load(std::memory_order_acquire)) {
    case State::Free:
    case State::Taken:
        return;
    case State::Begun:
        // The pre-roll is the costly part of a start, and it runs here rather than in a tap.
        m_stretcher.preRoll(*m_audio, m_fromFrame, m_endFrame, m_startRate, Stretcher::Start::FromLoopFrames);
        m_madeIndex = 0;
        m_followed = false;
        m_state.store(State::Running, std::memory_order_release);
        [[fallthrough]];
    case State::Running:
        produce(lead, comesBackWithin);
        return;
    case State::Finished:
        // The worker itself frees the stream, so nobody can take it while the worker is still
        // using its stretcher.
        m_state.store(State::Free, std::memory_order_release);
        return;
    }
}

void StretchStream::produce(std::size_t lead, std::size_t comesBackWithin)
{
    while (m_state.load(std::memory_order_acquire) == State::Running
        && m_endIndex.load(std::memory_order_relaxed) == unknownEnd) {
        auto readIndex = m_readIndex.load(std::memory_order_acquire);
        auto firstIndex = m_firstIndex.load(std::memory_order_relaxed);
        bool writing = firstIndex != unknownEnd;
        if (writing && m_writeIndex.load(std::memory_order_relaxed) < readIndex) {
            // The play has passed every frame made (it was cut short by a slow worker, or a long cycle):
            // the stream starts again ahead of it.
            m_firstIndex.store(unknownEnd, std::memory_order_release);
            writing = false;
        }
        if (writing) {
            auto writeIndex = m_writeIndex.load(std::memory_order_relaxed);
            // Frames before the play's position may be overwritten. Work stops when the lead is
            // reached or a full block would hit unread frames: with a lead of 1024 and readIndex
            // 500, it stops from writeIndex 1524 on.
            auto oldest = std::max(firstIndex, readIndex);
            if (writeIndex >= readIndex + lead || writeIndex - oldest + workBlock > capacity)
                return;
        }
        bool following = m_following.load(std::memory_order_acquire);
        double rate = following ? m_liveRate->load(std::memory_order_relaxed) : m_startRate;
        if (following && !m_followed && writing) {
            // Done once a play: the first time the live rate counts, the stretcher is primed anew
            // if that rate differs. Later changes go through setRate alone.
            m_followed = true;
            if (rate != m_startRate) {
                // It writes at most restartFrames, fewer than the block that the check above made
                // room for.
                restartAt(rate);
                continue;
            }
        }
        m_stretcher.setRate(rate);

        // The frames the play has passed, or will have passed before the worker comes back, are made
        // only to keep the stretcher's state, and dropped.
        bool waiting = m_waiting.load(std::memory_order_acquire);
        // A waiting play needs its very next frame, a moving one will have gone on. At readIndex
        // 1000 with comesBackWithin 480, a new stream drops frames up to 1480, in blocks of 512,
        // 512 and 456.
        auto skipTo = waiting ? readIndex : readIndex + comesBackWithin;
        if (!writing && m_madeIndex < skipTo) {
            float* discard[] = { m_discard.data(), m_discard.data() + workBlock };
            auto count = std::min(workBlock, skipTo - m_madeIndex);
            auto made = m_stretcher.render(discard[0], discard[1], count);
            m_madeIndex += made;
            if (made < count)
                m_endIndex.store(m_madeIndex, std::memory_order_release);
            continue;
        }
        if (!writing) {
            // Set before m_firstIndex, whose release publishes both, so a reader that sees the new
            // first index does not pair it with an older write index.
            m_writeIndex.store(m_madeIndex, std::memory_order_relaxed);
            m_firstIndex.store(m_madeIndex, std::memory_order_release);
        }
        auto slot = m_madeIndex % capacity;
        // Cut at the end of the ring, so the stretcher can write straight into it without
        // wrapping.
        auto count = std::min(workBlock, capacity - slot);
        auto made = m_stretcher.render(m_left.data() + slot, m_right.data() + slot, count);
        m_madeIndex += made;
        // Published only after the slots are filled, or the play could read frames not yet made.
        m_writeIndex.store(m_madeIndex, std::memory_order_release);
        // Fewer frames than asked for mean that the stretcher has run out, which fixes the play's
        // end.
        if (made < count)
            m_endIndex.store(m_madeIndex, std::memory_order_release);
    }
}

void StretchStream::restartAt(double rate)
{
    // The stretcher's output at the start rate stands for input frames at that rate from the play's
    // first frame: exactly at 1.0, within a few frames for a head.
    auto inputFrame = m_fromFrame + static_cast<std::size_t>(static_cast<double>(m_madeIndex) * m_startRate);
    // Too close to the end to prime again, so the stretcher carries on as it is. From frame 0 at
    // start rate 1.5, 2048 frames made stand for input frame 3072.
    if (inputFrame >= m_endFrame)
        return;
    float* oldLeft = m_discard.data();
    float* oldRight = m_discard.data() + workBlock;
    // Taken before preRoll, which starts the same stretcher afresh and loses its old output.
    auto oldFrames = m_stretcher.render(oldLeft, oldRight, restartFrames);
    m_stretcher.preRoll(*m_audio, inputFrame, m_endFrame, rate, Stretcher::Start::Stretched);
    std::vector<float> newLeft(restartFrames);
    std::vector<float> newRight(restartFrames);
    auto newFrames = m_stretcher.render(newLeft.data(), newRight.data(), restartFrames);
    for (std::size_t frame = 0; frame < newFrames; ++frame) {
        // Rises from 1/256 to 1, so the last frame is wholly the new one. Where the old side ran
        // short, the new one fades in from silence.
        float toNew = static_cast<float>(frame + 1) / restartFrames;
        float oldL = frame < oldFrames ? oldLeft[frame] : 0.0f;
        float oldR = frame < oldFrames ? oldRight[frame] : 0.0f;
        newLeft[frame] = oldL + (newLeft[frame] - oldL) * toNew;
        newRight[frame] = oldR + (newRight[frame] - oldR) * toNew;
    }
    write(newLeft.data(), newRight.data(), newFrames);
    if (newFrames < restartFrames)
        m_endIndex.store(m_madeIndex, std::memory_order_release);
}

void StretchStream::write(const float* left, const float* right, std::size_t frames)
{
    for (std::size_t done = 0; done < frames;) {
        auto slot = (m_madeIndex + done) % capacity;
        // A run stops at the end of the ring and the next goes on at slot 0: with 100 slots left,
        // 256 frames go in as 100 and 156.
        auto run = std::min(frames - done, capacity - slot);
        std::copy_n(left + done, run, m_left.data() + slot);
        std::copy_n(right + done, run, m_right.data() + slot);
        done += run;
    }
    m_madeIndex += frames;
    m_writeIndex.store(m_madeIndex, std::memory_order_release);
}

std::size_t StretchStream::readyFrom(std::size_t index) const noexcept
{
    auto firstIndex = m_firstIndex.load(std::memory_order_acquire);
    auto writeIndex = m_writeIndex.load(std::memory_order_acquire);
    // With firstIndex 1480 and writeIndex 2000, index 1500 has 500 frames ready, while 1400 and
    // 2000 have none.
    if (firstIndex == unknownEnd || index < firstIndex || index >= writeIndex)
        return 0;
    return writeIndex - index;
}

// Reading frees nothing: the slots stay reserved until consumedUpTo moves the read index.
std::size_t StretchStream::read(std::size_t index, float* left, float* right, std::size_t frames) noexcept
{
    auto count = std::min(frames, readyFrom(index));
    for (std::size_t done = 0; done < count;) {
        auto slot = (index + done) % capacity;
        auto run = std::min(count - done, capacity - slot);
        std::copy_n(m_left.data() + slot, run, left + done);
        std::copy_n(m_right.data() + slot, run, right + done);
        done += run;
    }
    return count;
}

bool StretchStream::endsBefore(std::size_t index) const noexcept
{
    // The end is one past the last frame: at 5000, frame 4999 is still to be played and index 5000
    // is beyond it.
    return index >= m_endIndex.load(std::memory_order_acquire);
}

void StretchStream::consumedUpTo(std::size_t index, bool waiting) noexcept
{
    m_waiting.store(waiting, std::memory_order_relaxed);
    // Call it once the frames before `index` are copied out, since the worker may then overwrite
    // them. Stored after the flag, so a worker that sees this index also sees its flag.
    m_readIndex.store(index, std::memory_order_release);
}

} // namespace tilebeat
