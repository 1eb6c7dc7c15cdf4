#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tilebeat {

// A four-character code: the four bytes of a text in UTF-8 as one number, the first byte the most
// significant ("aurg" is 0x61757267). Bytes are counted, not characters.

// The code of `text`, or none unless it is exactly four bytes long.
std::optional<std::uint32_t> parseFourCharCode(std::string_view text);
// The code of `text`; stops the program unless it is exactly four bytes long.
std::uint32_t fourCharCode(std::string_view text);

} // namespace tilebeat
