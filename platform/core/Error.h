#pragma once

#include <string>

namespace tilebeat {

// An error that the system can survive: it carries a sentence for the log or for a fatal-error report.
struct Error {
    std::string message;
};

} // namespace tilebeat
