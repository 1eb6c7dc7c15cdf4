#pragma once

#include <string_view>

namespace tilebeat {

// Writes one line to standard output and flushes it, so that the line is seen at once even when the
// output is a pipe. Main thread only.
void logLine(std::string_view line);
// Writes "tilebeat: " and one line to standard error. Main thread only.
void logError(std::string_view line);

} // namespace tilebeat
