#include "platform/audio/stretch/Stretcher.h"

#include <algorithm>
#include <cmath>
#include <rubberband/RubberBandStretcher.h>

namespace tilebeat {

namespace {

using RubberBand::RubberBandStretcher;

constexpr std::size_t largestBlock = 4096;
// Fed when the stretcher asks for nothing yet has no output to give.
constexpr std::size_t smallestBlock = 256;

} // namespace

Stretcher::Stretcher(unsigned sampleRate)
    : m_stretcher(std::make_unique<RubberBandStretcher>(sampleRate, 2,
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner
            | RubberBandStretcher::OptionWindowShort))
    , m_silence(largestBlock)
    , m_discarded(largestBlock)
{
    m_stretcher->setMaxProcessSize(largestBlock);
}

Stretcher::~Stretcher() = default;

void Stretcher::preRoll(
    const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, double rate, Start start)
{
    m_start = start;
    m_stretcher->reset();
    m_audio = &audio;
    m_endFrame = std::min(endFrame, audio.frameCount());
    m_nextInputFrame = std::min(fromFrame, m_endFrame);
    m_fromFrame = m_nextInputFrame;
    m_rate = rate;
    m_owedFrames = 0;
    m_renderedFrames = 0;
    m_inputEnded = m_nextInputFrame == m_endFrame;
    m_ended = false;
    m_stretcher->setTimeRatio(1.0 / rate);

    // A play's start comes out of silence; a stretcher that takes over in the middle of a play is fed
    // the frames before its first instead, so that its first frames come at their full level.
    auto pad = m_stretcher->getPreferredStartPad();
    bool padWithLoop = start == Start::Stretched && m_fromFrame >= pad;
    for (auto left = pad; left > 0;) {
        auto block = std::min(left, largestBlock);
        auto from = m_fromFrame - left;
        const float* silence[] = { m_silence.data(), m_silence.data() };
        const float* loop[] = { audio.left.data() + from, audio.right.data() + from };
        m_stretcher->process(padWithLoop ? loop : silence, block, false);
        left -= block;
    }
    // The delay depends on the ratio, so it is read once the ratio is set.
    auto delay = m_stretcher->getStartDelay();
    float* discard[] = { m_discarded.data(), m_discarded.data() };
    while (delay > 0) {
        auto available = m_stretcher->available();
        if (available <= 0) {
            feed();
            continue;
        }
        auto frames = std::min({ static_cast<std::size_t>(available), delay, m_discarded.size() });
        m_stretcher->retrieve(discard, frames);
        delay -= frames;
    }
}

void Stretcher::setRate(double rate) noexcept
{
    if (rate == m_rate)
        return;
    m_rate = rate;
    m_stretcher->setTimeRatio(1.0 / rate);
}

void Stretcher::feed() noexcept
{
    auto frames = std::clamp(m_stretcher->getSamplesRequired(), smallestBlock, largestBlock);
    std::size_t remaining = m_endFrame - m_nextInputFrame;
    if (remaining == 0) {
        // Past the loop's end, silence carries its last frames out of the stretcher: marking the last
        // block final instead would make it process all of them in one period.
        const float* silence[] = { m_silence.data(), m_silence.data() };
        m_stretcher->process(silence, frames, false);
        return;
    }
    frames = std::min(frames, remaining);
    const float* input[]
        = { m_audio->left.data() + m_nextInputFrame, m_audio->right.data() + m_nextInputFrame };
    m_stretcher->process(input, frames, false);
    m_nextInputFrame += frames;
    m_owedFrames += static_cast<double>(frames) / m_rate;
    m_inputEnded = m_nextInputFrame == m_endFrame;
}

void Stretcher::keepAttack(float* left, float* right, std::size_t frames) noexcept
{
    // The stretcher starts out of the silence of its pad and softens the play's first hit: the first
    // frames fade from the loop's own frames, which hold that hit at its full level, to the stretched.
    if (m_start == Start::Stretched)
        return;
    for (std::size_t frame = 0; frame < frames && m_renderedFrames + frame < attackFrames; ++frame) {
        auto index = m_renderedFrames + frame;
        auto input = m_fromFrame + index;
        if (input >= m_endFrame)
            return;
        float toStretched = static_cast<float>(index) / attackFrames;
        left[frame] = m_audio->left[input] + (left[frame] - m_audio->left[input]) * toStretched;
        right[frame] = m_audio->right[input] + (right[frame] - m_audio->right[input]) * toStretched;
    }
}

std::size_t Stretcher::render(float* left, float* right, std::size_t frames) noexcept
{
    std::size_t written = 0;
    while (written < frames && !m_ended) {
        std::size_t wanted = frames - written;
        if (m_inputEnded) {
            // Real-time mode does not stop by itself at the right length: the play ends when the output
            // stands for the whole input.
            auto owed = static_cast<std::size_t>(std::llround(m_owedFrames));
            wanted = std::min(wanted, owed > m_renderedFrames ? owed - m_renderedFrames : 0);
            if (wanted == 0) {
                m_ended = true;
                break;
            }
        }
        auto available = m_stretcher->available();
        if (available <= 0) {
            feed();
            continue;
        }
        float* output[] = { left + written, right + written };
        auto taken = m_stretcher->retrieve(output, std::min(static_cast<std::size_t>(available), wanted));
        keepAttack(left + written, right + written, taken);
        written += taken;
        m_renderedFrames += taken;
    }
    return written;
}

} // namespace tilebeat
