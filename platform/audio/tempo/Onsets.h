#pragma once

#include <span>
#include <vector>

namespace tilebeat {

// The onsets of a loop played over and over, with aubio's onset detector: their times in seconds from the
// loop's start, each within [-0.025, length - 0.025), as a detector places onsets a few milliseconds early.
// A loop that starts on a hit has an onset near 0. Any thread.
std::vector<double> onsetSeconds(
    std::span<const float> left, std::span<const float> right, unsigned sampleRate);

} // namespace tilebeat
