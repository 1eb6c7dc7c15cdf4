/*
 * Packs a four-byte text into a number; the variant that stops the program rests on the one that
 * returns none.
 */
#include "audiobus/FourCharCode.h"

#include "platform/core/FatalError.h"

#include <string>

namespace tilebeat {

std::optional<std::uint32_t> parseFourCharCode(std::string_view text)
{
    if (text.size() != 4)
        return std::nullopt;
    std::uint32_t code = 0;
    // Unsigned, so that a byte above 0x7f does not sign-extend over those already gathered.
    for (unsigned char byte : text)
        code = code << 8 | byte;
    return code;
}

std::uint32_t fourCharCode(std::string_view text)
{
    auto code = parseFourCharCode(text);
    if (!code)
        fatalError("a four-character code must be 4 bytes, not " + std::to_string(text.size()));
    return *code;
}

} // namespace tilebeat
