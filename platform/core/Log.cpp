/*
 * Escapes each line before printing it, and ends it with std::endl, which flushes the stream.
 */
#include "platform/core/Log.h"

#include "platform/core/EscapedText.h"

#include <iostream>

namespace tilebeat {

void logLine(std::string_view line)
{
    std::cout << escapedControlCharacters(line) << std::endl;
}

void logError(std::string_view line)
{
    std::cerr << "tilebeat: " << escapedControlCharacters(line) << std::endl;
}

} // namespace tilebeat
