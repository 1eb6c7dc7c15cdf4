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
    // Makes room for `frames` more, as a decoder holds them. The room grows toward `expectedFrames`, the
    // length the file declares, so that an honest file takes no more than its length; but never to more
    // than twice the frames held, as a damaged or hostile file may declare any length.
    void makeRoom(std::size_t frames, std::size_t expectedFrames);
};

} // namespace tilebeat
