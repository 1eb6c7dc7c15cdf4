#include "platform/audio/stretch/OfflineStretch.h"

#include <algorithm>
#include <cmath>
#include <rubberband/RubberBandStretcher.h>

namespace tilebeat {

namespace {

using RubberBand::RubberBandStretcher;

// The block the command-line tool feeds, so that the copy sounds as what it writes.
constexpr std::size_t blockFrames = 1024;

} // namespace

std::optional<DecodedAudio> stretchOffline(
    const DecodedAudio& audio, double rate, const std::function<bool()>& cancelled)
{
    auto inputFrames = audio.frameCount();
    auto outputFrames = static_cast<std::size_t>(std::llround(static_cast<double>(inputFrames) / rate));
    // The ratio is given as the stretcher is made, as the command-line tool does: the engine lays out how
    // it starts the output from it, and a ratio set afterwards gives other first thousand or two frames.
    RubberBandStretcher stretcher(audio.sampleRate, 2,
        RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionEngineFiner, 1.0 / rate);
    stretcher.setExpectedInputDuration(inputFrames);
    stretcher.setMaxProcessSize(blockFrames);

    DecodedAudio stretched;
    stretched.sampleRate = audio.sampleRate;
    // The engine gives the exact length itself; the reserve only keeps the copy from growing twice.
    stretched.left.reserve(outputFrames + blockFrames);
    stretched.right.reserve(outputFrames + blockFrames);
    std::vector<float> left(blockFrames * 8);
    std::vector<float> right(blockFrames * 8);
    auto takeAvailable = [&] {
        for (int available; (available = stretcher.available()) > 0;) {
            float* output[] = { left.data(), right.data() };
            auto taken
                = stretcher.retrieve(output, std::min(static_cast<std::size_t>(available), left.size()));
            stretched.left.insert(stretched.left.end(), left.begin(), left.begin() + taken);
            stretched.right.insert(stretched.right.end(), right.begin(), right.begin() + taken);
        }
    };
    // The whole input twice: studied, then processed.
    for (auto pass : { &RubberBandStretcher::study, &RubberBandStretcher::process }) {
        for (std::size_t frame = 0; frame < inputFrames; frame += blockFrames) {
            if (cancelled())
                return std::nullopt;
            auto frames = std::min(blockFrames, inputFrames - frame);
            const float* input[] = { audio.left.data() + frame, audio.right.data() + frame };
            (stretcher.*pass)(input, frames, frame + frames == inputFrames);
            takeAvailable();
        }
    }
    // A play lasts its input length divided by the rate, whatever the engine rounded.
    stretched.left.resize(outputFrames);
    stretched.right.resize(outputFrames);
    return stretched;
}

} // namespace tilebeat
