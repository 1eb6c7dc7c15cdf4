#pragma once

#include <algorithm>
#include <cstddef>
#include <gtest/gtest.h>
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

} // namespace tilebeat
