#pragma once

#include <cstddef>
#include <vector>

namespace tilebeat {

// A whole loop decoded into memory: 32-bit float stereo at the engine's sample rate, one array a channel.
struct DecodedAudio {
    unsigned sampleRate = 0;
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frameCount() const { return left.size(); }
};

} // namespace tilebeat
