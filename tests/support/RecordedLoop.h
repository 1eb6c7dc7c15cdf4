#pragma once

#include "platform/audio/engine/Play.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tilebeat {

// The thread sanitizer slows the clients down so much that the dummy server's real-time cycles leave
// them behind: what is recorded then is not what was played.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool recordingKeepsUp = false;
#else
inline constexpr bool recordingKeepsUp = true;
#endif

// Whether `recording` is silent up to frame `at` and holds the loop's first 4096 frames, bit for bit,
// from there.
inline testing::AssertionResult recordsTheLoopFrom(
    const std::vector<float>& recording, std::ptrdiff_t at, const std::vector<float>& loop)
{
    constexpr std::ptrdiff_t compared = 4096;
    if (at <= 0 || at + compared > static_cast<std::ptrdiff_t>(recording.size()))
        return testing::AssertionFailure() << "frame " << at << " is outside the recording";
    auto firstSound
        = std::find_if(recording.begin(), recording.end(), [](float sample) { return sample != 0; });
    if (firstSound - recording.begin() < at)
        return testing::AssertionFailure()
            << "sound at frame " << firstSound - recording.begin() << ", before frame " << at;
    if (!std::equal(loop.begin(), loop.begin() + compared, recording.begin() + at))
        return testing::AssertionFailure() << "the recording from frame " << at << " is not the loop";
    return testing::AssertionSuccess();
}

// Where `reads` starts in `recording` from frame `from` on, matched over its first 512 frames.
inline std::optional<std::size_t> findStart(
    const std::vector<float>& recording, const std::vector<float>& reads, std::size_t from = 0)
{
    constexpr std::size_t matched = 512;
    for (std::size_t at = from; at + matched <= recording.size(); ++at) {
        if (std::equal(reads.begin(), reads.begin() + matched, recording.begin() + static_cast<std::ptrdiff_t>(at)))
            return at;
    }
    return std::nullopt;
}

// Where a play of `reads` from `from` began in `recording` after frame `after`, found from the frames
// past its fade-in over the old play's fade: a dropout elsewhere in the recording leaves it in place.
inline std::optional<std::size_t> findBeginning(
    const std::vector<float>& recording, const std::vector<float>& reads, std::size_t from, std::size_t after)
{
    auto past = std::vector<float>(reads.begin() + static_cast<std::ptrdiff_t>(from + Play::fadeFrames), reads.end());
    auto found = findStart(recording, past, after);
    if (!found)
        return std::nullopt;
    return *found - Play::fadeFrames;
}

} // namespace tilebeat
