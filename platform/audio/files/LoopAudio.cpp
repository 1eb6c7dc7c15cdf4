#include "platform/audio/files/LoopAudio.h"

#include "platform/audio/files/DecodingFailure.h"
#include "platform/audio/files/SampleRateConversion.h"

namespace tilebeat {

namespace {

LoopAudio::Frames shared(ErrorOr<DecodedAudio> frames)
{
    if (frames.isError())
        return frames.error();
    return std::make_shared<const DecodedAudio>(std::move(frames.value()));
}

} // namespace

LoopAudio::LoopAudio(DecodedAudio frames, unsigned sampleRate, DecodingAgain decodeAgain)
    : m_decodeAgain(std::move(decodeAgain))
    , m_frames(DecodeJob<Frames>::finished(shared(std::move(frames))))
    , m_sampleRate(sampleRate)
{
}

void LoopAudio::convertFor(unsigned sampleRate)
{
    if (sampleRate == m_sampleRate)
        return;
    m_sampleRate = sampleRate;
    // The frames held now go once the new ones are made.
    m_frames
        = DecodeJob<Frames>::start([held = m_frames, decodeAgain = m_decodeAgain, sampleRate]() -> Frames {
              const auto& frames = held->result();
              if (frames.isError())
                  return frames;
              // A loop too long for the memory there is at the new rate fails alone.
              return withoutThrowing("sample rate conversion failed", [&] {
                  if (auto again = decodeAgain(sampleRate))
                      return shared(std::move(*again));
                  // What lay above the old rate's band is lost.
                  return shared(convertSampleRate(*frames.value(), sampleRate));
              });
          });
}

const DecodedAudio* LoopAudio::readyFrames() const
{
    const auto* frames = m_frames->resultIfDone();
    return frames && !frames->isError() ? frames->value().get() : nullptr;
}

} // namespace tilebeat
