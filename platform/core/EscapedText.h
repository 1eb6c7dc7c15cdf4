#pragma once

#include <string>
#include <string_view>

namespace tilebeat {

// `text` with its control characters written as escapes ("\n", "\t", "\x1b", and "\\" for a
// backslash), so that a file name printed on a terminal takes one line and cannot drive the terminal.
std::string escapedControlCharacters(std::string_view text);

} // namespace tilebeat
