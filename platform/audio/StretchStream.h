#pragma once

#include "platform/audio/DecodedAudio.h"
#include "platform/audio/Stretcher.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace tilebeat {

// The stretched frames of one play, made ahead of the audio thread on the worker thread and handed over
// through a lock-free ring. Frames are counted by their output index from the play's start.
//
// Until the play follows the loop's live rate (`follow`), the stream keeps to the rate the play started
// at, so that its frames are those of the loop's pre-stretched head, or, at rate 1.0, of the loop
// itself: the play can cross over to the stream at any frame. The worker first runs through the frames
// the play has already passed, then keeps `lead` frames ready ahead of it: a tempo move is heard within
// that lead.
//
// A stream goes from the pool to whoever starts a play (`begin`), then to the worker, which primes it;
// the audio thread finishes it when the play ends, and the worker gives it back.
class StretchStream {
public:
    enum class State {
        Free,
        Taken,
        Begun,
        Running,
        Finished,
    };

    // Where a stream's first frames are wanted: from the play's first frame, which waits for them, or
    // only ahead of a play that starts from the loop or its head.
    enum class Opening {
        AtFirstFrame,
        AheadOfPlay,
    };

    explicit StretchStream(unsigned sampleRate);

    // Whoever took the stream from the pool, before the play is started: the play's input and the rate
    // it starts at; `liveRate` is the loop's rate, read once the play follows it.
    void begin(const DecodedAudio&, std::size_t fromFrame, std::size_t endFrame, double startRate,
        const std::atomic<double>& liveRate, Opening) noexcept;

    // The worker thread: makes frames until `lead` of them are ready past the play, and, before the
    // first, passes over those the play will have passed by the time the worker comes back, which it
    // does within `comesBackWithin` frames. Gives the stream back to the pool once it is finished.
    void work(std::size_t lead, std::size_t comesBackWithin);

    // Audio thread. Copies frames from output index `index` on, as many as are ready, up to `frames`.
    std::size_t read(std::size_t index, float* left, float* right, std::size_t frames) noexcept;
    // Frames ready from output index `index` on.
    std::size_t readyFrom(std::size_t index) const noexcept;
    // Whether the play's last frame comes before output index `index`.
    bool endsBefore(std::size_t index) const noexcept;
    // The play has moved on to output index `index`; `waiting` when it sounds nothing until the stream
    // has that frame (so the worker must not skip it).
    void consumedUpTo(std::size_t index, bool waiting) noexcept;
    // From the frames not yet made on, the stream keeps to the loop's live rate.
    void follow() noexcept { m_following.store(true, std::memory_order_release); }
    // The play is over; the worker gives the stream back.
    void finish() noexcept { m_state.store(State::Finished, std::memory_order_release); }

    // The pool.
    bool tryTake() noexcept;
    bool isFree() const noexcept { return m_state.load(std::memory_order_acquire) == State::Free; }

private:
    static constexpr std::size_t capacity = 16384;
    void produce(std::size_t lead, std::size_t comesBackWithin);
    // Moves the stream from its start rate to `rate` at once rather than after the stretcher's own delay.
    void restartAt(double rate);
    void write(const float* left, const float* right, std::size_t frames);

    Stretcher m_stretcher;
    std::atomic<State> m_state = State::Free;
    // The job, written before the state becomes Begun.
    const DecodedAudio* m_audio = nullptr;
    std::size_t m_fromFrame = 0;
    std::size_t m_endFrame = 0;
    double m_startRate = 1.0;
    const std::atomic<double>* m_liveRate = nullptr;
    std::atomic<bool> m_following = false;
    // Worker only: the output index of the stretcher's next frame, and whether the stream follows.
    std::size_t m_madeIndex = 0;
    bool m_followed = false;
    // The ring: frames [max(firstIndex, readIndex), writeIndex) are ready.
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::vector<float> m_discard;
    std::atomic<std::size_t> m_firstIndex = 0;
    std::atomic<std::size_t> m_writeIndex = 0;
    std::atomic<std::size_t> m_readIndex = 0;
    std::atomic<bool> m_waiting = false;
    // The output index past the play's last frame, once the stretcher has given it.
    static constexpr std::size_t unknownEnd = static_cast<std::size_t>(-1);
    std::atomic<std::size_t> m_endIndex = unknownEnd;
};

} // namespace tilebeat
