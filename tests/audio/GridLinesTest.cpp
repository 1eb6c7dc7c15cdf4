// Where a grid's line lands in the cycles, whichever frame the cycles start on.

#include "platform/audio/engine/GridLines.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// The output frame a line lands on, with cycles of `period` frames from `firstCycle` on, and the grid's
// beat taken at each cycle's first frame as a loop's own grid takes it.
std::optional<std::uint64_t> landing(double lineBeat, double beatsPerFrame, std::size_t period, std::uint64_t firstCycle)
{
    for (auto first = firstCycle; first < firstCycle + 100000; first += period) {
        BeatPosition grid { static_cast<double>(first) * beatsPerFrame, beatsPerFrame };
        if (auto at = lineFrame(lineBeat, grid, period))
            return first + *at;
    }
    return std::nullopt;
}

TEST(GridLines, ALineHalfwayBetweenTwoFramesLandsOnTheLaterOneInEveryCycle)
{
    // Two seconds of eight beats at 2.0x: a beat is 5512.5 frames, so the third line falls at 16537.5.
    constexpr double beatsPerFrame = 8.0 / 88200 * 2.0;
    for (std::size_t period : { 64u, 256u, 1024u }) {
        for (std::uint64_t phase = 0; phase < period; ++phase)
            ASSERT_EQ(landing(3, beatsPerFrame, period, phase), 16538u) << period << " frames, from " << phase;
    }
}

TEST(GridLines, ALineOnAFrameLandsOnItAndOneJustPassedAtOnce)
{
    constexpr double beatsPerFrame = 1.0 / 11025;
    for (std::size_t period : { 64u, 256u, 1024u }) {
        for (std::uint64_t phase = 0; phase < period; ++phase)
            ASSERT_EQ(landing(4, beatsPerFrame, period, phase), 44100u) << period << " frames, from " << phase;
    }
    EXPECT_EQ(lineFrame(1, { 1 + 0.25 / 11025, beatsPerFrame }, 256), 0u);
}

} // namespace
