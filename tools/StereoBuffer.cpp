/*
 * Mixes sounds into two equally long channels and then levels the result. addMono and add only
 * accumulate and never limit the sum, so samples may pass 1 until finish scales them. finish has
 * to run last, since sound added after it would miss the levelling and the fades.
 */
#include "tools/StereoBuffer.h"

#include "tools/Synthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilebeat {

StereoBuffer::StereoBuffer(std::size_t frameCount)
    : m_left(frameCount)
    , m_right(frameCount)
{
}

void StereoBuffer::addMono(double startSeconds, std::span<const float> sound, float gain, float pan)
{
    // Maps pan -1 to 1 onto 0 to pi/2, so the squares of the two gains add up to gain squared; at
    // centre each side gets about 0.707 of it.
    double angle = (pan + 1) * std::numbers::pi / 4;
    auto leftGain = static_cast<float>(gain * std::cos(angle));
    auto rightGain = static_cast<float>(gain * std::sin(angle));
    std::size_t start = framesFor(startSeconds);
    for (std::size_t i = 0; i < sound.size() && start + i < frameCount(); ++i) {
        m_left[start + i] += sound[i] * leftGain;
        m_right[start + i] += sound[i] * rightGain;
    }
}

void StereoBuffer::add(const StereoBuffer& other, float gain)
{
    for (std::size_t i = 0; i < std::min(frameCount(), other.frameCount()); ++i) {
        m_left[i] += other.m_left[i] * gain;
        m_right[i] += other.m_right[i] * gain;
    }
}

void StereoBuffer::finish()
{
    // Leaves headroom for the few tenths of a decibel that mp3 encoding adds to peaks.
    constexpr double peakTarget = 0.84;
    constexpr double rmsTarget = 0.17;
    constexpr double edgeSeconds = 0.004;

    double peak = 0;
    double energy = 0;
    for (auto* channel : { &m_left, &m_right }) {
        double sum = 0;
        for (float sample : *channel)
            sum += sample;
        // The offset is taken out per channel before measuring, so peak and energy describe the
        // samples that get scaled.
        auto mean = static_cast<float>(sum / static_cast<double>(channel->size()));
        for (float& sample : *channel) {
            sample -= mean;
            peak = std::max(peak, static_cast<double>(std::abs(sample)));
            energy += static_cast<double>(sample) * sample;
        }
    }
    double rms = std::sqrt(energy / (2.0 * static_cast<double>(frameCount())));
    // A silent or empty loop leaves here, ahead of the divisions by peak and rms.
    if (peak == 0)
        return;
    // The smaller ratio wins, so neither target is exceeded: peak 0.5 and rms 0.1 give min(1.68,
    // 1.7) = 1.68.
    auto gain = static_cast<float>(std::min(peakTarget / peak, rmsTarget / rms));

    std::size_t edge = framesFor(edgeSeconds);
    for (std::size_t i = 0; i < frameCount(); ++i) {
        std::size_t fromEdge = std::min(i, frameCount() - 1 - i);
        // With 176 edge frames at 44100 Hz, the first and last frames are multiplied by 0 and
        // frame 88 by 0.5.
        float fade = fromEdge < edge ? static_cast<float>(fromEdge) / static_cast<float>(edge) : 1.0f;
        m_left[i] *= gain * fade;
        m_right[i] *= gain * fade;
    }
}

} // namespace tilebeat
