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
    , m_roundLeft(largestBlock)
    , m_roundRight(largestBlock)
{
    m_stretcher->setMaxProcessSize(largestBlock);
}

Stretcher::~Stretcher() = default;

void Stretcher::preRoll(const DecodedAudio& audio, std::size_t fromFrame, std::size_t endFrame, double rate,
    Start start, std::optional<std::size_t> repeatFrom)
{
    m_start = start;
    m_stretcher->reset();
    m_audio = &audio;
    m_endFrame = std::min(endFrame, audio.frameCount());
    // Nothing to repeat is no play at all: it ends at once.
    m_repeatFrom = repeatFrom && *repeatFrom < m_endFrame ? repeatFrom : std::nullopt;
    m_nextInputFrame = std::min(fromFrame, m_endFrame);
    if (m_repeatFrom && m_nextInputFrame == m_endFrame)
        m_nextInputFrame = *m_repeatFrom;
    m_fromFrame = m_nextInputFrame;
    m_rate = rate;
    m_owedFrames = 0;
    m_renderedFrames = 0;
    m_inputEnded = !m_repeatFrom && m_nextInputFrame == m_endFrame;
    m_ended = false;
    m_stretcher->setTimeRatio(1.0 / rate);

    // A play's start comes out of silence; a stretcher that takes over in the middle of a play is fed
    // the frames before its first instead (round the end, for one that repeats), so that its first
    // frames come at their full level.
    auto pad = m_stretcher->getPreferredStartPad();
    if (start == Start::Stretched && m_repeatFrom) {
        auto length = m_endFrame - *m_repeatFrom;
        process(inputFrame(m_fromFrame, length - pad % length), pad);
    } else if (start == Start::Stretched && m_fromFrame >= pad) {
        process(m_fromFrame - pad, pad);
    } else {
        for (auto left = pad; left > 0;) {
            auto block = std::min(left, largestBlock);
            const float* silence[] = { m_silence.data(), m_silence.data() };
            m_stretcher->process(silence, block, false);
            left -= block;
        }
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

std::size_t Stretcher::inputFrame(std::size_t from, std::size_t offset) const noexcept
{
    if (!m_repeatFrom)
        return from + offset;
    return *m_repeatFrom + (from - *m_repeatFrom + offset) % (m_endFrame - *m_repeatFrom);
}

void Stretcher::process(std::size_t from, std::size_t frames) noexcept
{
    while (frames > 0) {
        auto block = std::min(frames, largestBlock);
        const float* input[] = { m_audio->left.data() + from, m_audio->right.data() + from };
        if (block > m_endFrame - from) {
            // A block round the end is fed whole, as the same frames written out one after another
            // would be: the stretcher then makes of a repeat what it makes of a longer input.
            for (std::size_t frame = 0; frame < block; ++frame) {
                auto at = inputFrame(from, frame);
                m_roundLeft[frame] = m_audio->left[at];
                m_roundRight[frame] = m_audio->right[at];
            }
            input[0] = m_roundLeft.data();
            input[1] = m_roundRight.data();
        }
        m_stretcher->process(input, block, false);
        from = inputFrame(from, block);
        frames -= block;
    }
}

void Stretcher::feed() noexcept
{
    auto frames = std::clamp(m_stretcher->getSamplesRequired(), smallestBlock, largestBlock);
    if (!m_repeatFrom) {
        std::size_t remaining = m_endFrame - m_nextInputFrame;
        if (remaining == 0) {
            // Past the loop's end, silence carries its last frames out of the stretcher: marking the last
            // block final instead would make it process all of them in one period.
            const float* silence[] = { m_silence.data(), m_silence.data() };
            m_stretcher->process(silence, frames, false);
            return;
        }
        frames = std::min(frames, remaining);
    }
    process(m_nextInputFrame, frames);
    m_nextInputFrame = inputFrame(m_nextInputFrame, frames);
    m_owedFrames += static_cast<double>(frames) / m_rate;
    m_inputEnded = !m_repeatFrom && m_nextInputFrame == m_endFrame;
}

void Stretcher::keepAttack(float* left, float* right, std::size_t frames) noexcept
{
    // The stretcher starts out of the silence of its pad and softens the play's first hit: the first
    // frames fade from the loop's own frames, which hold that hit at its full level, to the stretched.
    if (m_start == Start::Stretched)
        return;
    for (std::size_t frame = 0; frame < frames && m_renderedFrames + frame < attackFrames; ++frame) {
        auto index = m_renderedFrames + frame;
        if (!m_repeatFrom && m_fromFrame + index >= m_endFrame)
            return;
        auto input = inputFrame(m_fromFrame, index);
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
