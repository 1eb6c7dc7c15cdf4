#pragma once

// Signals for audio tests, the mp3 files made from them with lame, and measurements of what was heard.

#include "tests/support/TemporaryDirectory.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tilebeat {

// A signal, interleaved when it has two channels.
struct Signal {
    unsigned sampleRate = 44100;
    unsigned channels = 2;
    std::vector<float> samples;

    std::size_t frameCount() const { return samples.size() / channels; }
};

Signal sine(double frequency, std::size_t frames, unsigned sampleRate = 44100, unsigned channels = 2,
    float amplitude = 0.5f);

// Encodes the signal with lame at 192 kbit/s, with lame's tag, so that it decodes gapless.
void writeMp3(const std::filesystem::path&, const Signal&);

// The frequency of a pure tone, from the zero crossings of one channel between `fromFrame` and `endFrame`.
double measureFrequency(
    const std::vector<float>& channel, std::size_t fromFrame, std::size_t endFrame, unsigned sampleRate);
// The same for a recording in which a dropout may fall: the median over twentieths of a second of
// `channel` from `fromFrame`; 0 when less than a quarter of a second is there.
double medianFrequency(const std::vector<float>& channel, std::size_t fromFrame, unsigned sampleRate);
double centsBetween(double frequency, double reference);
double rootMeanSquare(const std::vector<float>& channel, std::size_t fromFrame, std::size_t endFrame);

} // namespace tilebeat
