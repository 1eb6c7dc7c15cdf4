/*
 * Escapes byte by byte; bytes from 0x80 up, such as those of UTF-8 sequences, pass unchanged.
 */
#include "platform/core/EscapedText.h"

namespace tilebeat {

std::string escapedControlCharacters(std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (char character : text) {
        // Where plain char is signed, such bytes are negative and would pass the test for values
        // below 0x20.
        auto byte = static_cast<unsigned char>(character);
        if (character == '\\')
            escaped += "\\\\";
        else if (character == '\n')
            escaped += "\\n";
        else if (character == '\t')
            escaped += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            escaped += { '\\', 'x', hexDigits[byte >> 4], hexDigits[byte & 0xf] };
        else
            escaped += character;
    }
    return escaped;
}

} // namespace tilebeat
