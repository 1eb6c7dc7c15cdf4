#include "screens/main/SliderMapping.h"

#include "platform/core/FatalError.h"

#include <array>
#include <cstdio>

namespace tilebeat {

namespace {

float clampedToRange(float value, float minRange, float maxRange)
{
    // Written as comparisons rather than std::clamp so that a range that is not a number fails here.
    if (!(minRange < maxRange))
        fatalError("Invalid range: minRange should be less than maxRange");
    float clamped = value;
    if (clamped <= minRange)
        clamped = minRange;
    if (clamped > maxRange)
        clamped = maxRange;
    return clamped;
}

} // namespace

float mapToTenScale(float value, float minRange, float maxRange)
{
    float clamped = clampedToRange(value, minRange, maxRange);
    float fraction = (clamped - minRange) / (maxRange - minRange);
    float scaled = fraction * 9;
    return static_cast<float>(static_cast<double>(scaled) + 1.0);
}

std::string deviationPercentText(float value, float minRange, float maxRange)
{
    double clamped = clampedToRange(value, minRange, maxRange);
    // The sum is formed in single precision, as the slider's own numbers are.
    double middle = static_cast<double>(minRange + maxRange) / 2;
    double difference = clamped - middle;
    double half = middle > clamped ? middle - minRange : maxRange - middle;
    double percent = difference / half * 100;
    if (percent == 0)
        return "0%";
    std::array<char, 32> text {};
    std::snprintf(text.data(), text.size(), "%+.0f%%", percent);
    return text.data();
}

std::string tenScaleText(float value, float minRange, float maxRange)
{
    return std::to_string(static_cast<int>(mapToTenScale(value, minRange, maxRange)));
}

} // namespace tilebeat
