/*
 * Both functions end the line with `std::endl`, which also flushes the stream.
 */
#include "platform/core/Log.h"

#include <iostream>

namespace tilebeat {

void logLine(std::string_view line)
{
    std::cout << line << std::endl;
}

void logError(std::string_view line)
{
    std::cerr << "tilebeat: " << line << std::endl;
}

} // namespace tilebeat
