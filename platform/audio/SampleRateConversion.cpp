/*
 * Resamples a whole stereo recording in one call to soxr, from split channels into new split
 * channels. The source is only read, so several conversions can share it.
 */
#include "platform/audio/SampleRateConversion.h"

#include <soxr.h>
#include <string>

namespace tilebeat {

ErrorOr<DecodedAudio> convertSampleRate(const DecodedAudio& audio, unsigned sampleRate)
{
    std::size_t inputFrames = audio.frameCount();
    // Rounds to the nearest frame: 1000 frames from 44100 to 48000 give 48022050 / 44100 = 1088.9,
    // cut to 1088, where the exact length is 1088.4.
    auto outputFrames = static_cast<std::size_t>(
        (static_cast<double>(inputFrames) * sampleRate + audio.sampleRate / 2) / audio.sampleRate);
    DecodedAudio converted { sampleRate, std::vector<float>(outputFrames), std::vector<float>(outputFrames) };
    const float* input[] = { audio.left.data(), audio.right.data() };
    float* output[] = { converted.left.data(), converted.right.data() };
    auto ioFormat = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    auto quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t framesDone = 0;
    if (auto error = soxr_oneshot(audio.sampleRate, sampleRate, 2, input, inputFrames, nullptr, output,
            outputFrames, &framesDone, &ioFormat, &quality, nullptr))
        return Error { std::string("sample rate conversion failed: ") + error };
    // Drops the zeros left where the converter wrote fewer frames than expected.
    converted.left.resize(framesDone);
    converted.right.resize(framesDone);
    return converted;
}

} // namespace tilebeat
