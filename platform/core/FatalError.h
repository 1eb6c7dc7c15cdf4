#pragma once

#include <string_view>

namespace tilebeat {

// Where a fatal error is reported: a source name and a line. Most reports use the place of the call;
// a few carry a fixed place that users and scripts know them by (for instance the engine start failure
// is always reported at "AudioViewModel" line 127).
struct ReportedAt {
    std::string_view source;
    unsigned line;

    // The place comes from the compiler's builtins rather than std::source_location, which Debian's
    // Clang 14 (the fuzzing build's compiler) does not have.
    static ReportedAt here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
};

// Prints one line "Fatal error: <message>: file <source>, line <line>" to standard error and aborts.
// This is the only way the system stops itself; every unrecoverable condition goes through it.
[[noreturn]] void fatalError(std::string_view message, ReportedAt where = ReportedAt::here());

} // namespace tilebeat
