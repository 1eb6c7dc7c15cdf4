/*
 * Moves a loop's plays between two slots, one sounding and one fading, and mixes both into the
 * bus. A start or stop pushes the sounding play into the fading slot; rendering counts down the
 * wait before a new play and reports when it reaches its end. Generations published through
 * atomics let the state queries tell the current play from earlier ones without touching the
 * slots.
 */
#include "platform/audio/engine/Voice.h"

#include <algorithm>
#include <utility>

namespace tilebeat {

bool Voice::isPlaying() const
{
    auto current = generation();
    return current != 0 && current != m_stoppedGeneration
        && current != m_overGeneration.load(std::memory_order_acquire) && !isWaiting();
}

bool Voice::isWaiting() const
{
    // Read once, so that the comparisons below all concern the same play even if another is asked
    // for meanwhile.
    auto current = generation();
    return current != 0 && current == m_waitingGeneration.load(std::memory_order_acquire)
        && current != m_stoppedGeneration && current != m_overGeneration.load(std::memory_order_acquire)
        && current != m_begunGeneration.load(std::memory_order_acquire);
}

void Voice::start(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, bool repeats,
    double rate, const LoopHead* head, StretchStream* stream, std::uint32_t generation, std::size_t othersFading,
    Onset onset)
{
    fadeOut();
    // Computed after the fade-out above, so that it counts the fade just begun. With 300 frames
    // fading elsewhere and 200 here, the play waits 300: a 256-frame block leaves 44, and the next
    // one starts it at frame 44.
    m_startsAfter = onset == Onset::AfterFades ? std::max(othersFading, fadeFramesLeft()) : 0;
    m_begunGeneration.store(generation, std::memory_order_release);
    m_renderedFrames.store(0, std::memory_order_release);
    m_sounding.start(audio, fromFrame, endFrame, repeats, rate, head, stream, generation);
    publishReads();
}

void Voice::publishReads() noexcept
{
    m_read[0].store(m_sounding.head(), std::memory_order_release);
    m_read[1].store(m_fading.head(), std::memory_order_release);
}

void Voice::stop(std::uint32_t generation)
{
    if (m_sounding.generation() == generation)
        fadeOut();
}

void Voice::fadeOut()
{
    if (!m_sounding.isActive())
        return;
    m_overGeneration.store(m_sounding.generation(), std::memory_order_release);
    if (m_startsAfter > 0) {
        // Not a frame of it sounded, and the fade that it waited for goes on.
        m_sounding.end();
        m_startsAfter = 0;
        return;
    }
    // There is one fading slot, so a fade still running is cut here; the swap then leaves that
    // ended play in the sounding slot.
    m_fading.end();
    std::swap(m_sounding, m_fading);
    m_fading.fadeOut();
}

void Voice::end()
{
    // Also the plays still queued: they will never sound.
    m_overGeneration.store(generation(), std::memory_order_release);
    m_sounding.end();
    m_fading.end();
    m_startsAfter = 0;
    publishReads();
}

std::optional<std::uint32_t> Voice::renderAdding(
    float* busLeft, float* busRight, std::size_t frames, const PlayScratch& scratch) noexcept
{
    float gain = volume();
    double rate = this->rate();
    const auto* copy = this->copy();
    m_fading.renderAdding(busLeft, busRight, frames, gain, rate, nullptr, scratch);
    auto waited = std::min(frames, m_startsAfter);
    m_startsAfter -= waited;
    // A block that lies wholly within the wait renders nothing of the new play.
    bool ended = m_sounding.isActive() && waited < frames
        && m_sounding.renderAdding(
            busLeft + waited, busRight + waited, frames - waited, gain, rate, copy, scratch);
    publishReads();
    if (!m_sounding.isActive() && !ended)
        return std::nullopt;
    m_renderedFrames.store(m_sounding.renderedFrames(), std::memory_order_release);
    if (!ended)
        return std::nullopt;
    m_overGeneration.store(m_sounding.generation(), std::memory_order_release);
    return m_sounding.generation();
}

} // namespace tilebeat
