#pragma once

// Where the lines of a beat grid fall in the audio thread's cycles.

#include "platform/sound/BeatSource.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tilebeat {

// The beat of the next line of `beatsPerLine` from where `grid` stands: a change asked for on a line
// happens there; the tolerance keeps rounding from skipping a line.
inline double nextLineBeat(const BeatPosition& grid, unsigned beatsPerLine) noexcept
{
    return std::ceil(grid.beat / beatsPerLine - 1e-9) * beatsPerLine;
}

// Frames into a cycle of `frames` of the line at `lineBeat` (0 for one just passed), or none while it
// falls in a later cycle. Found again in every cycle, so that a grid whose tempo or phase moves is
// followed. A line halfway between two frames (a beat of 5512.5 frames) goes to the later one: the
// arithmetic leaves it a hair either side of the half, by where the cycle starts, and the same line
// must land on the same frame whichever cycle it falls in.
inline std::optional<std::size_t> lineFrame(double lineBeat, const BeatPosition& grid, std::size_t frames) noexcept
{
    constexpr double tieTolerance = 1e-6;
    auto offset = static_cast<long long>(std::floor((lineBeat - grid.beat) / grid.beatsPerFrame + 0.5 + tieTolerance));
    if (offset >= static_cast<long long>(frames))
        return std::nullopt;
    return static_cast<std::size_t>(std::max(offset, 0LL));
}

} // namespace tilebeat
