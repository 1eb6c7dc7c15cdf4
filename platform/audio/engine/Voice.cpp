#include "platform/audio/engine/Voice.h"

#include <utility>

namespace tilebeat {

bool Voice::isPlaying() const
{
    auto current = generation();
    return current != 0 && current != m_stoppedGeneration
        && current != m_overGeneration.load(std::memory_order_acquire);
}

void Voice::start(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, double rate,
    const LoopHead* head, StretchStream* stream, std::uint32_t generation)
{
    // The play that sounded fades out under the new one.
    fadeOut();
    m_renderedFrames.store(0, std::memory_order_release);
    m_sounding.start(audio, fromFrame, endFrame, rate, head, stream, generation);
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
    publishReads();
}

std::optional<std::uint32_t> Voice::renderAdding(
    float* busLeft, float* busRight, std::size_t frames, const PlayScratch& scratch) noexcept
{
    float gain = volume();
    double rate = this->rate();
    const auto* copy = this->copy();
    m_fading.renderAdding(busLeft, busRight, frames, gain, rate, nullptr, scratch);
    bool ended = m_sounding.isActive()
        && m_sounding.renderAdding(busLeft, busRight, frames, gain, rate, copy, scratch);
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
