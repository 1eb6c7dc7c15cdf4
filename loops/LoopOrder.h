#pragma once

#include "platform/core/Bundle.h"
#include "platform/core/Url.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tilebeat {

// The ordering number that a loop file carries in its name: the text before the first "." of the
// file name, after its last lowercase "s", read as a signed decimal 64-bit integer ("s10.mp3" is 10,
// "loops7.mp3" 7, "s3.take2.mp3" 3). None when that text is not such a number.
std::optional<std::int64_t> loopNumber(std::string_view fileName);

// The bundle's loop files (its mp3 resources) in loop order; none when the bundle cannot list them.
std::optional<std::vector<Url>> loopFilesInOrder(const Bundle&);

// Puts loop files in loop order: ascending by loop number; files with the same number by file name
// (byte order); files without a number after all numbered ones, by file name.
void sortInLoopOrder(std::vector<Url>& loops);

} // namespace tilebeat
