#pragma once

#include "platform/core/Url.h"

#include <string_view>
#include <vector>

namespace tilebeat {

// The order a file manager shows a folder in: names compared case-insensitively, with each run of
// digits read as a number ("kick2" before "kick10"), and names that compare the same ("s01", "s1";
// "Kick", "kick") in byte order. Letters outside ASCII compare by their bytes.
bool isNaturallyBefore(std::string_view name, std::string_view other);

// Puts files in the natural order of their file names.
void sortInNaturalOrder(std::vector<Url>& files);

} // namespace tilebeat
