/*
 * Chains two jobs: a deferred decoding at the file's own rate, and a conversion that pulls its
 * result. A change of rate replaces only the conversion job; the decoding is shared and kept.
 */
#include "platform/audio/LoopAudio.h"

#include "platform/audio/SampleRateConversion.h"

namespace tilebeat {

LoopAudio::LoopAudio(std::function<ErrorOr<DecodedAudio>()> decode, unsigned sampleRate)
    : m_decoded(DecodeJob<Frames>::deferred([decode = std::move(decode)]() -> Frames {
        auto decoded = decode();
        if (decoded.isError())
            return decoded.error();
        return std::make_shared<const DecodedAudio>(std::move(decoded.value()));
    }))
{
    convertFor(sampleRate);
}

void LoopAudio::convertFor(unsigned sampleRate)
{
    // The constructor's call finds no job yet, so a conversion starts even for a rate equal to the
    // field's initial 0.
    if (m_converted && sampleRate == m_sampleRate)
        return;
    m_sampleRate = sampleRate;
    // Captures the decoding and the rate, not `this`: the job stays valid when this object is
    // moved.
    m_converted = DecodeJob<Frames>::start([decoded = m_decoded, sampleRate]() -> Frames {
        const auto& source = decoded->result();
        // At equal rates the result shares the decoded frames instead of copying them.
        if (source.isError() || source.value()->sampleRate == sampleRate)
            return source;
        auto converted = convertSampleRate(*source.value(), sampleRate);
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
