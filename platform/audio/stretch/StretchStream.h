#pragma once

#include "platform/audio/files/DecodedAudio.h"
#include "platform/audio/stretch/StretchRing.h"
#include "platform/audio/stretch/Stretcher.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace tilebeat {

// The stretched frames of one play, made ahead of the audio thread on the worker thread and handed over
// through a lock-free ring. Frames are counted by their output index from the play's start.
//
// While the play copies its own frames (the loop at rate 1.0, or its head or whole play stretched ahead
// at the rate it started at) and they do not run out soon, the stream rests: it stretches nothing. When
// the rate moves, or the head is about to run out, the worker starts the stretcher at the input frame
// the play will have reached by the time the new frames can be heard, at the loop's live rate. Each
// later move starts it again there, the frames already made past that point taken back and faded over,
// so that a move is heard within a few periods rather than after the stretcher's own delay.
//
// A stream goes from the pool to whoever starts a play (`begin`), then to the worker; the audio thread
// finishes it when the play ends, and the worker gives it back.
class StretchStream {
public:
    enum class State {
        Free,
        Taken,
        Begun,
        Running,
        Finished,
    };

    // What the play wants from the stream: nothing while it copies its own frames, frames ahead of it
    // while it reads them or is about to cross over to them, or frames at once, as it sounds nothing
    // until then.
    enum class Wanted {
        Nothing,
        Ahead,
        Now,
    };

    // The play copies its own frames to the end.
    static constexpr std::size_t noIndex = StretchRing::noIndex;

    explicit StretchStream(unsigned sampleRate);

    // Whoever took the stream from the pool, before the play is started: the play's input, whether it
    // repeats, the rate it starts at (that of its own frames, if any), the loop's live rate, and the
    // output index up to which the play has frames of its own (0 when it starts from the stream, whose
    // first frame it waits for; `noIndex` when they last to its end). The input of a play that repeats
    // goes round its frames without end, and output index i stands for input frame i times the rate
    // from the play's start, however many repeats that is.
    void begin(const DecodedAudio&, std::size_t fromFrame, std::size_t endFrame, bool repeats,
        double startRate, const std::atomic<double>& liveRate, std::size_t ownUntil) noexcept;

    // The worker thread: keeps `lead` frames ready past the play while it is needed, and starts new
    // frames `passes` frames past the play: those it may play while the stretcher is started. Gives the
    // stream back to the pool once it is finished.
    void work(std::size_t lead, std::size_t passes);

    // Audio thread. Copies frames from output index `index` on, as many as are ready, up to `frames`.
    std::size_t read(std::size_t index, float* left, float* right, std::size_t frames) noexcept
    {
        return m_ring.read(index, left, right, frames);
    }
    // Frames ready from output index `index` on.
    std::size_t readyFrom(std::size_t index) const noexcept { return m_ring.readyFrom(index); }
    // Whether the play's last frame comes before output index `index`.
    bool endsBefore(std::size_t index) const noexcept;
    // The play has moved on to output index `index`; its own frames, if any, last until output index
    // `ownUntil` (`noIndex` when they last to its end).
    void consumedUpTo(std::size_t index, Wanted, std::size_t ownUntil) noexcept;
    // The play is over; the worker gives the stream back.
    void finish() noexcept { m_state.store(State::Finished, std::memory_order_release); }

    // Any thread: whether the worker keeps a stretcher running for the play.
    bool isStretching() const noexcept { return m_stretching.load(std::memory_order_acquire); }

    // The pool.
    bool tryTake() noexcept;
    bool isFree() const noexcept { return m_state.load(std::memory_order_acquire) == State::Free; }

private:
    // A run of the stretcher: its first output index, the input frame there (counted from the play's
    // first, over its repeats), and its rate.
    struct Segment {
        std::size_t index = 0;
        std::size_t input = 0;
        double rate = 1.0;
    };

    void produce(std::size_t lead, std::size_t passes);
    // Starts the stretcher at `input` frames into the play's input, counted over its repeats.
    void preRoll(std::size_t input, double rate, Stretcher::Start);
    // Starts the stretcher at output index `index`, which the play will reach in its own frames.
    void startAt(std::size_t index, double rate);
    // Starts the stretcher again at output index `index`, within the frames made, fading from those.
    void restartAt(std::size_t index, double rate);
    void rest() noexcept;
    // Makes a block of frames at the end of the ring.
    void make();
    void madeUntil(std::size_t index, bool ended) noexcept;

    Stretcher m_stretcher;
    std::atomic<State> m_state = State::Free;
    // The job, written before the state becomes Begun.
    const DecodedAudio* m_audio = nullptr;
    std::size_t m_fromFrame = 0;
    std::size_t m_endFrame = 0;
    bool m_repeats = false;
    double m_startRate = 1.0;
    const std::atomic<double>* m_liveRate = nullptr;
    // Worker only: the output index of the stretcher's next frame, and the run it makes.
    std::size_t m_madeIndex = 0;
    Segment m_segment;
    // The frames a restart fades between.
    std::vector<float> m_fadeFrom;
    std::vector<float> m_fadeTo;
    StretchRing m_ring;
    std::atomic<bool> m_stretching = false;
    // Published by the play.
    std::atomic<std::size_t> m_readIndex = 0;
    std::atomic<Wanted> m_wanted = Wanted::Nothing;
    std::atomic<std::size_t> m_ownUntil = noIndex;
    // The output index past the play's last frame, once the stretcher has given it.
    std::atomic<std::size_t> m_endIndex = noIndex;
};

} // namespace tilebeat
