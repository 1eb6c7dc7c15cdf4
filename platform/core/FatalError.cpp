/*
 * Builds the whole report as one string, writes it to standard error and aborts.
 */
#include "platform/core/FatalError.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tilebeat {

ReportedAt ReportedAt::here(const char* file, unsigned line)
{
    std::string_view path = file;
    auto slash = path.find_last_of('/');
    // "a/b/Main.cpp" gives "Main.cpp"; a path without a slash stays whole. The result is a view
    // into `file`, which must outlive it.
    return { slash == std::string_view::npos ? path : path.substr(slash + 1), line };
}

void fatalError(std::string_view message, ReportedAt where)
{
    std::string line = "Fatal error";
    if (!message.empty())
        line.append(": ").append(message);
    line.append(": file ")
        .append(where.source)
        .append(", line ")
        .append(std::to_string(where.line))
        .append("\n");
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace tilebeat
