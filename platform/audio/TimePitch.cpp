/*
 * Runs a loop's plays through two voices that swap roles: a start or stop moves the sounding play
 * to the fading voice, and rendering mixes both into the bus. Only the current voice reports
 * progress and its end to the player.
 */
#include "platform/audio/TimePitch.h"

#include "platform/audio/FilePlayer.h"
#include "platform/audio/GraphEngine.h"
#include "platform/audio/Stretcher.h"

#include <algorithm>
#include <utility>

namespace tilebeat {

TimePitch::TimePitch(GraphEngine& engine, std::shared_ptr<FilePlayer> player, double rate)
    : m_engine(engine)
    , m_player(std::move(player))
    , m_rate(std::clamp(rate, minimumRate, maximumRate))
{
    m_player->setTimePitch(this);
}

void TimePitch::setRate(double rate)
{
    // Stored before the engine is told, so that whatever it sets off can read the new rate.
    m_rate.store(std::clamp(rate, minimumRate, maximumRate), std::memory_order_relaxed);
    m_engine.rateChanged(*this);
}

void TimePitch::startVoice(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame,
    Stretcher* stretcher, std::uint32_t generation)
{
    // The play that sounded fades out under the new one.
    if (m_voice.isActive()) {
        // There is one fading slot: when plays 1, 2 and 3 start in quick succession, 3 sounds, 2
        // fades and 1 is cut off.
        m_fadingVoice.end();
        std::swap(m_voice, m_fadingVoice);
        m_fadingVoice.fadeOut();
    }
    m_voice.start(audio, fromFrame, endFrame, stretcher, generation);
}

void TimePitch::stopVoice()
{
    if (!m_voice.isActive())
        return;
    m_fadingVoice.end();
    std::swap(m_voice, m_fadingVoice);
    m_fadingVoice.fadeOut();
}

void TimePitch::handOver(Stretcher* stretcher, std::size_t atFrame, std::uint32_t generation)
{
    // The play may have been replaced while its stretcher was being readied; a stretcher for
    // another generation is released for reuse instead.
    if (m_voice.generation() == generation) {
        m_voice.handOver(stretcher, atFrame);
        return;
    }
    stretcher->inUse.store(false, std::memory_order_release);
}

void TimePitch::endVoices()
{
    m_voice.end();
    m_fadingVoice.end();
}

void TimePitch::renderAdding(
    float* busLeft, float* busRight, std::size_t frames, float* scratchLeft, float* scratchRight) noexcept
{
    // Read once, so both voices use the same gain and rate throughout this block.
    float gain = m_player->volume();
    double rate = this->rate();
    m_fadingVoice.renderAdding(busLeft, busRight, frames, gain, rate, scratchLeft, scratchRight);
    if (!m_voice.isActive())
        return;
    bool ended = m_voice.renderAdding(busLeft, busRight, frames, gain, rate, scratchLeft, scratchRight);
    // Published before the end, so the player has the final position first.
    m_player->publishProgress(m_voice.inputFrame(), m_voice.renderedFrames());
    if (ended)
        m_player->publishEnd(m_voice.generation());
}

} // namespace tilebeat
