/*
 * Checks how a slider's value becomes a position from 1 to 10 and the two label texts made from
 * its place in the range. One table feeds the same value and range to all three functions, so
 * their results are compared side by side. Separate tests pin down the rounding of the percentage
 * and the refusal of ranges that are empty, reversed or not a number.
 */
#include "screens/main/SliderMapping.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tilebeat;

namespace {

struct LabelCase {
    float value;
    float minRange;
    float maxRange;
    float scale;
    const char* volumeText;
    const char* tempoText;
};

TEST(SliderMappingTest, LabelsFollowThePositionWithinTheRange)
{
    // With p the value's place in its range, held to 0..1, the scale is 1 + 9p and the percentage
    // is 200p - 100. For 1.25 in 0.5..1.5, p is 0.75, which gives 7.75 and +50%. The volume text
    // drops the fraction (9.991 shows "9"), while the tempo text rounds and keeps its sign, so
    // -0.4% shows "-0%".
    const LabelCase cases[] = {
        { 0.0f, 0.0f, 1.0f, 1.0f, "1", "-100%" },
        { -3.0f, 0.0f, 1.0f, 1.0f, "1", "-100%" },
        { 0.25f, 0.0f, 1.0f, 3.25f, "3", "-50%" },
        { 0.5f, 0.0f, 1.0f, 5.5f, "5", "0%" },
        { 0.999f, 0.0f, 1.0f, 9.991f, "9", "+100%" },
        { 1.0f, 0.0f, 1.0f, 10.0f, "10", "+100%" },
        { 7.0f, 0.0f, 1.0f, 10.0f, "10", "+100%" },
        { 1.0f, 0.5f, 1.5f, 5.5f, "5", "0%" },
        { 1.25f, 0.5f, 1.5f, 7.75f, "7", "+50%" },
        { 0.75f, 0.5f, 1.5f, 3.25f, "3", "-50%" },
        { 1.002f, 0.5f, 1.5f, 5.518f, "5", "+0%" },
        { 0.998f, 0.5f, 1.5f, 5.482f, "5", "-0%" },
        { 1.004f, 0.5f, 1.5f, 5.536f, "5", "+1%" },
        { 0.5f, 0.5f, 1.5f, 1.0f, "1", "-100%" },
        { 1.5f, 0.5f, 1.5f, 10.0f, "10", "+100%" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.value << " in " << test.minRange << ".." << test.maxRange);
        EXPECT_NEAR(mapToTenScale(test.value, test.minRange, test.maxRange), test.scale, 1e-3);
        EXPECT_EQ(tenScaleText(test.value, test.minRange, test.maxRange), test.volumeText);
        EXPECT_EQ(deviationPercentText(test.value, test.minRange, test.maxRange), test.tempoText);
    }
    // The ends are exact, not merely near.
    EXPECT_EQ(mapToTenScale(1.0f, 0.0f, 1.0f), 10.0f);
    EXPECT_EQ(mapToTenScale(0.0f, 0.0f, 1.0f), 1.0f);
}

TEST(SliderMappingTest, ExactHalvesOfAPercentRoundToEven)
{
    // An eighth of the half range is 12.5% exactly in binary, so printf's rounding shows.
    EXPECT_EQ(deviationPercentText(1.125f, 0.0f, 2.0f), "+12%");
    // 37.5% goes up to 38 while 12.5% goes down to 12, as each takes its even neighbour.
    EXPECT_EQ(deviationPercentText(1.375f, 0.0f, 2.0f), "+38%");
    EXPECT_EQ(deviationPercentText(0.875f, 0.0f, 2.0f), "-12%");
}

TEST(SliderMappingDeathTest, ARangeWhoseMinimumIsNotBelowItsMaximumStopsTheProgram)
{
    // Comparisons with NaN are false, so a check for `minRange >= maxRange` would let it through.
    // The condition has to be that the minimum is less.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> ranges[]
        = { { 1.0f, 1.0f }, { 1.5f, 0.5f }, { notANumber, 1.0f }, { 0.0f, notANumber } };
    for (auto [low, high] : ranges) {
        EXPECT_DEATH(mapToTenScale(0.5f, low, high), "Invalid range: minRange should be less than maxRange");
        EXPECT_DEATH(
            deviationPercentText(0.5f, low, high), "Invalid range: minRange should be less than maxRange");
    }
}

} // namespace
