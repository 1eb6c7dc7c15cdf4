/*
 * Mixes one play of a loop into a bus, from the loop's own frames or through a stretcher.
 * renderAdding has render fill the scratch buffers, then adds them with gain and fade. A play can
 * start without a stretcher and be handed one later, to take over at a given frame. The play holds
 * its stretcher until releaseStretchers gives it back to the pool, on a restart or at the end.
 */
#include "platform/audio/Play.h"

#include "platform/audio/Stretcher.h"
#include "platform/audio/StretcherPool.h"

#include <algorithm>
#include <cstring>

namespace tilebeat {

void Play::start(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, Stretcher* stretcher,
    std::uint32_t generation)
{
    // A restarted play may still hold a stretcher, and the pointer to it is overwritten below.
    releaseStretchers();
    m_active = true;
    m_audio = &audio;
    // The end is limited first and the start then to the end, so the unsigned subtraction in
    // render cannot wrap. In a loop of 1000 frames, 1200 to 1500 becomes 1000 to 1000, which ends
    // at the first render.
    m_endFrame = std::min(endFrame, audio.frameCount());
    m_inputFrame = std::min(fromFrame, m_endFrame);
    m_stretcher = stretcher;
    m_generation = generation;
    m_renderedFrames = 0;
    m_fading = false;
}

void Play::handOver(Stretcher* stretcher, std::size_t atFrame)
{
    // The caller has given the stretcher away in any case, so one that cannot be used goes
    // straight back.
    if (!m_active || m_stretcher) {
        m_pool->giveBack(stretcher);
        return;
    }
    m_stretcher = stretcher;
    // Marks the takeover as still ahead; render clears it at that frame.
    m_nextStretcher = stretcher;
    m_handOverFrame = atFrame;
}

void Play::fadeOut()
{
    if (!m_active || m_fading)
        return;
    m_fading = true;
    m_fadeFramesLeft = fadeFrames;
}

void Play::end()
{
    releaseStretchers();
    m_active = false;
}

void Play::releaseStretchers() noexcept
{
    m_pool->giveBack(m_stretcher);
    m_stretcher = nullptr;
    m_nextStretcher = nullptr;
}

std::size_t Play::render(float* left, float* right, std::size_t frames, double rate) noexcept
{
    std::size_t written = 0;
    while (written < frames) {
        if (usesStretcher()) {
            m_stretcher->setRate(rate);
            written += m_stretcher->render(left + written, right + written, frames - written);
            break;
        }
        // The frames as they are, up to the end or to where a stretcher takes over.
        auto limit = m_nextStretcher ? std::clamp(m_handOverFrame, m_inputFrame, m_endFrame) : m_endFrame;
        // A takeover frame already passed is clamped to the position: at frame 300 with a takeover
        // at 256, count is 0 and only the mark is cleared.
        auto count = std::min(frames - written, limit - m_inputFrame);
        std::memcpy(left + written, m_audio->left.data() + m_inputFrame, count * sizeof(float));
        std::memcpy(right + written, m_audio->right.data() + m_inputFrame, count * sizeof(float));
        m_inputFrame += count;
        written += count;
        if (m_nextStretcher && m_inputFrame == limit && limit < m_endFrame)
            m_nextStretcher = nullptr;
        else if (m_inputFrame == m_endFrame)
            break;
    }
    return written;
}

bool Play::renderAdding(float* busLeft, float* busRight, std::size_t frames, float gain, double rate,
    float* scratchLeft, float* scratchRight) noexcept
{
    if (!m_active)
        return false;
    if (m_fading)
        frames = std::min(frames, m_fadeFramesLeft);
    auto written = render(scratchLeft, scratchRight, frames, rate);
    for (std::size_t frame = 0; frame < written; ++frame) {
        float level = gain;
        // With 64 fade frames the level falls from 64/64 of the gain to 1/64. The limit on
        // `frames` above keeps the subtraction from going below 1.
        if (m_fading)
            level *= static_cast<float>(m_fadeFramesLeft - frame) / fadeFrames;
        busLeft[frame] += scratchLeft[frame] * level;
        busRight[frame] += scratchRight[frame] * level;
    }
    m_renderedFrames += written;
    if (m_fading) {
        m_fadeFramesLeft -= std::min(m_fadeFramesLeft, written);
        if (m_fadeFramesLeft == 0 || written < frames)
            end();
        // A play that was stopped does not count as having reached its end.
        return false;
    }
    // Also checked when the block was filled, so a play that ends exactly on a block's edge
    // reports it now and not a block later.
    bool reachedEnd = usesStretcher() ? m_stretcher->hasEnded() : m_inputFrame == m_endFrame;
    if (written < frames || reachedEnd) {
        end();
        return true;
    }
    return false;
}

} // namespace tilebeat
