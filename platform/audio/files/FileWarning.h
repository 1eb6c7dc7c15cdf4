#pragma once

#include <string>

namespace tilebeat {

// Writes "tilebeat: PATH: WHAT" as one line to standard error, escaped as the log's lines are. For the
// decode threads, where the main thread's log is not to be used.
void warnAboutFile(const std::string& path, const std::string& what);

} // namespace tilebeat
