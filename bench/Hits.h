#pragma once

// Finding the hits of a loop in what was rendered: where its first frame went.

#include "platform/audio/files/DecodedAudio.h"

#include <cstddef>
#include <vector>

namespace tilebeat {

// Half the level of the loop's first hit: what counts as the hit having arrived.
float hitThreshold(const DecodedAudio& loop);
// The first frame at or after `fromFrame` at or above `threshold`; none is samples.size().
std::size_t firstHit(const std::vector<float>& samples, float threshold, std::size_t fromFrame = 0);

} // namespace tilebeat
