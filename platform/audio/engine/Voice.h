#pragma once

#include "platform/audio/engine/Play.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace tilebeat {

// When a new play begins: once every fade has ended, so that two loops never sound at full level
// together, or on its own frame over the fades, as a start on a line of the beat grid must.
enum class Onset {
    AfterFades,
    OnItsFrame,
};

// The plays of one loop and all that is known of them: the one that sounds and one that fades out before
// it begins, the loop's volume and rate, and what the audio thread publishes (progress, the end of a play).
// Every play has a generation, counted by whichever thread starts it, which tells its commands, its
// end and its events from those of the plays before it.
class Voice {
public:
    // Any thread: the loop's settings, read by the audio thread at each cycle and by the stream that
    // follows the rate.
    void setVolume(float gain) { m_volume.store(gain, std::memory_order_relaxed); }
    float volume() const { return m_volume.load(std::memory_order_relaxed); }
    void setRate(double rate) { m_rate.store(rate, std::memory_order_relaxed); }
    double rate() const { return m_rate.load(std::memory_order_relaxed); }
    const std::atomic<double>& liveRate() const { return m_rate; }
    // The loop's length in beats, 0 when unknown.
    void setBeats(double beats) { m_beats.store(beats, std::memory_order_relaxed); }
    double beats() const { return m_beats.load(std::memory_order_relaxed); }
    // Whether the plays asked for from now on repeat until stopped.
    void setRepeats(bool repeats) { m_repeats.store(repeats, std::memory_order_relaxed); }
    bool repeats() const { return m_repeats.load(std::memory_order_relaxed); }

    // Any thread: the loop's whole play stretched ahead at one rate, which a play at that rate copies, or
    // null. A play that sounds moves over to it once it is offered.
    void offerCopy(const LoopHead* copy) { m_copy.store(copy, std::memory_order_release); }
    const LoopHead* copy() const { return m_copy.load(std::memory_order_acquire); }
    // Any thread: whether a play reads `head`, as the audio thread last published it.
    bool reads(const LoopHead* head) const
    {
        return m_read[0].load(std::memory_order_acquire) == head
            || m_read[1].load(std::memory_order_acquire) == head;
    }

    // Main thread, or the audio thread for a play it starts itself: a new play's generation.
    std::uint32_t beginPlay() { return m_generation.fetch_add(1, std::memory_order_acq_rel) + 1; }
    // The same for a play that waits for the beat grid until the audio thread begins it.
    std::uint32_t beginWaitingPlay()
    {
        m_waitingGeneration.store(generation() + 1, std::memory_order_release);
        return beginPlay();
    }
    std::uint32_t generation() const { return m_generation.load(std::memory_order_acquire); }
    // Main thread: the current play was stopped.
    void markStopped() { m_stoppedGeneration = generation(); }
    // Main thread: a play is asked for, and neither stopped nor over on the audio thread, nor waiting.
    bool isPlaying() const;
    // Main thread: a play is asked for that waits for the beat grid, and neither stopped nor dropped.
    bool isWaiting() const;
    // Main thread: a stop of the current play waits for the beat grid, or waits no more.
    void markStopWaiting(bool waits) { m_stopWaitingGeneration = waits ? generation() : 0; }
    // Main thread: the current play plays, and its stop waits for the beat grid.
    bool isStopWaiting() const { return m_stopWaitingGeneration == generation() && isPlaying(); }
    // What the current play rendered, as the audio thread last published it.
    std::size_t renderedFrames() const { return m_renderedFrames.load(std::memory_order_acquire); }

    // Audio thread, and the main thread while the output is stopped. The play that sounded fades out
    // first, and the new one begins once that fade has ended and `othersFading` frames have passed, the
    // longest fade of the other loops: a fade under the new play's first frames would add to them. With
    // `Onset::OnItsFrame` it begins at once, over the fades.
    void start(const DecodedAudio&, std::size_t fromFrame, std::size_t endFrame, bool repeats, double rate,
        const LoopHead*, StretchStream*, std::uint32_t generation, std::size_t othersFading, Onset);
    // Audio thread: the play of `generation` waited and will never sound.
    void drop(std::uint32_t generation) { m_overGeneration.store(generation, std::memory_order_release); }
    // Audio thread: whether the play of `generation` is the one that sounds (or is about to).
    bool sounds(std::uint32_t generation) const
    {
        return m_sounding.isActive() && m_sounding.generation() == generation;
    }
    // Audio thread: the frames before the sounding play begins.
    std::size_t framesBeforeStart() const { return m_startsAfter; }
    // Fades out the play of `generation`, if it still sounds.
    void stop(std::uint32_t generation);
    // Fades out whatever play sounds; one that has not begun yet just ends.
    void fadeOut();
    // The frames of the fade-out still to sound.
    std::size_t fadeFramesLeft() const { return m_fading.fadeFramesLeft(); }
    // The output has stopped: ends both plays at once, and the plays asked for are over.
    void end();
    // Mixes the plays into the bus. Gives the generation of the sounding play when it reached its end here.
    std::optional<std::uint32_t> renderAdding(
        float* busLeft, float* busRight, std::size_t frames, const PlayScratch&) noexcept;

private:
    void publishReads() noexcept;

    Play m_sounding;
    Play m_fading;
    // The frames before the sounding play begins.
    std::size_t m_startsAfter = 0;
    std::atomic<float> m_volume = 1.0f;
    std::atomic<double> m_rate = 1.0;
    std::atomic<double> m_beats = 0;
    std::atomic<bool> m_repeats = false;
    std::atomic<std::uint32_t> m_generation = 0;
    // Main thread only.
    std::uint32_t m_stoppedGeneration = 0;
    std::uint32_t m_stopWaitingGeneration = 0;
    // Written by the audio thread.
    std::atomic<std::uint32_t> m_overGeneration = 0;
    // The latest play asked for that waits for the grid, and the latest that began.
    std::atomic<std::uint32_t> m_waitingGeneration = 0;
    std::atomic<std::uint32_t> m_begunGeneration = 0;
    std::atomic<std::size_t> m_renderedFrames = 0;
    std::atomic<const LoopHead*> m_copy = nullptr;
    // The heads the two plays read, written by the audio thread.
    std::array<std::atomic<const LoopHead*>, 2> m_read {};
};

} // namespace tilebeat
