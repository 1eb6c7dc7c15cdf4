#pragma once

// What the slider labels show: where a slider stands within its own range. Both functions need
// `minRange` < `maxRange` and stop the program otherwise; a value outside the range counts as the
// nearer end.

#include <string>

namespace tilebeat {

// The position on a scale from 1 at the minimum to 10 at the maximum.
float mapToTenScale(float value, float minRange, float maxRange);

// The distance from the middle of the range as a signed percentage of half the range: "-100%" at
// the minimum, "0%" exactly in the middle, "+100%" at the maximum.
std::string deviationPercentText(float value, float minRange, float maxRange);

// The volume label's text: the scale position as a whole number, 1 to 10.
std::string tenScaleText(float value, float minRange, float maxRange);

} // namespace tilebeat
