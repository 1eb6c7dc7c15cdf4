/*
 * Keeps one decoding of a loop and, from it, a version at the rate last asked for. Both are shared
 * pointers to const frames, so they pass between threads without a copy. A decoding error takes
 * the same path as good frames, so a reader finds it in the finished result.
 */
#include "platform/audio/LoopAudio.h"

#include "platform/audio/SampleRateConversion.h"

namespace tilebeat {

namespace {

LoopAudio::Frames shared(ErrorOr<DecodedAudio> decoded)
{
    if (decoded.isError())
        return decoded.error();
    return std::make_shared<const DecodedAudio>(std::move(decoded.value()));
}

} // namespace

LoopAudio::LoopAudio(ErrorOr<DecodedAudio> decoded, unsigned sampleRate)
    : m_decoded(shared(std::move(decoded)))
{
    convertFor(sampleRate);
}

void LoopAudio::convertFor(unsigned sampleRate)
{
    if (m_converted && sampleRate == m_sampleRate)
        return;
    m_sampleRate = sampleRate;
    // Neither an error nor frames already at this rate need work, so the job is born finished and
    // shares the decoding.
    if (m_decoded.isError() || m_decoded.value()->sampleRate == sampleRate) {
        m_converted = DecodeJob<Frames>::finished(m_decoded);
        return;
    }
    // The job holds its own reference to the decoded frames, so they stay alive while it runs.
    m_converted = DecodeJob<Frames>::start([decoded = m_decoded.value(), sampleRate]() -> Frames {
        auto converted = convertSampleRate(*decoded, sampleRate);
        if (converted.isError())
            return converted.error();
        return std::make_shared<const DecodedAudio>(std::move(converted.value()));
    });
}

const DecodedAudio* LoopAudio::readyFrames() const
{
    const auto* frames = m_converted->resultIfDone();
    return frames && !frames->isError() ? frames->value().get() : nullptr;
}

} // namespace tilebeat
