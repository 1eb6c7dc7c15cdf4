#pragma once

// Reads an mp3 file back the way tilebeat plays it: gapless, as float samples. Used by the tile
// generator (so the picture shows what ships) and by the test of the bundled loops.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

struct DecodedMp3 {
    long sampleRate { 0 };
    int channelCount { 0 };
    std::vector<float> samples; // Interleaved.

    std::size_t frameCount() const { return channelCount == 0 ? 0 : samples.size() / channelCount; }
};

// None when the file cannot be opened or decoded.
std::optional<DecodedMp3> decodeMp3(const std::string& path);

} // namespace tilebeat
