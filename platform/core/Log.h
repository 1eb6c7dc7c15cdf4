#pragma once

#include <string_view>

namespace tilebeat {

// Writes one line to standard output and flushes it, so that the line is seen at once even when the
// output is a pipe. Its control characters are escaped, so that a file name in it keeps it one line and
// cannot drive the terminal. Main thread only.
void logLine(std::string_view line);
// Writes "tilebeat: " and one line to standard error, escaped as `logLine` does. Main thread only.
void logError(std::string_view line);

} // namespace tilebeat
