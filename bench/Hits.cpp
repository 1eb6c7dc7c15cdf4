#include "bench/Hits.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

// The loops open on a hit that has died away well within this.
constexpr std::size_t firstHitFrames = 4096;

} // namespace

float hitThreshold(const DecodedAudio& loop)
{
    float peak = 0;
    for (std::size_t frame = 0; frame < std::min(firstHitFrames, loop.frameCount()); ++frame)
        peak = std::max(peak, std::abs(loop.left[frame]));
    return peak / 2;
}

std::size_t firstHit(const std::vector<float>& samples, float threshold, std::size_t fromFrame)
{
    auto found
        = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(std::min(fromFrame, samples.size())),
            samples.end(), [threshold](float sample) { return std::abs(sample) >= threshold; });
    return static_cast<std::size_t>(found - samples.begin());
}

} // namespace tilebeat
