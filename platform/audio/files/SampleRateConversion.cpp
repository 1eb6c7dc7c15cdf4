#include "platform/audio/files/SampleRateConversion.h"

#include <algorithm>
#include <memory>
#include <soxr.h>
#include <string>

namespace tilebeat {

namespace {

struct ResamplerDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};

// Fed a block at a time, libsoxr works within the cache: given the whole loop in one call, it converts
// at about half the speed. The frames are the same either way.
constexpr std::size_t blockFrames = 4096;

Error conversionError(const char* reason)
{
    return Error { std::string("sample rate conversion failed: ") + reason };
}

} // namespace

ErrorOr<DecodedAudio> convertSampleRate(const DecodedAudio& audio, unsigned sampleRate)
{
    std::size_t inputFrames = audio.frameCount();
    auto outputFrames = static_cast<std::size_t>(
        (static_cast<double>(inputFrames) * sampleRate + audio.sampleRate / 2) / audio.sampleRate);
    DecodedAudio converted { sampleRate, std::vector<float>(outputFrames), std::vector<float>(outputFrames) };
    auto ioFormat = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    auto quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    std::unique_ptr<soxr, ResamplerDeleter> resampler(
        soxr_create(audio.sampleRate, sampleRate, 2, &error, &ioFormat, &quality, nullptr));
    if (error)
        return conversionError(error);

    std::size_t consumed = 0;
    std::size_t produced = 0;
    while (produced < outputFrames) {
        // No input left: the resampler is flushed, until it gives no more.
        auto frames = std::min(blockFrames, inputFrames - consumed);
        const float* input[] = { audio.left.data() + consumed, audio.right.data() + consumed };
        float* output[] = { converted.left.data() + produced, converted.right.data() + produced };
        std::size_t used = 0;
        std::size_t made = 0;
        if (auto failure = soxr_process(resampler.get(), frames > 0 ? input : nullptr, frames, &used, output,
                outputFrames - produced, &made))
            return conversionError(failure);
        consumed += used;
        produced += made;
        if (frames == 0 && made == 0)
            break;
    }
    converted.left.resize(produced);
    converted.right.resize(produced);
    return converted;
}

} // namespace tilebeat
