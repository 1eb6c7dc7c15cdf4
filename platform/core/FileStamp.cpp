/*
 * Takes a file's size and write time through the filesystem calls that do not throw, so that a
 * failure gives the default stamp.
 */
#include "platform/core/FileStamp.h"

#include <filesystem>

namespace tilebeat {

FileStamp stampOf(const std::string& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return {};
    auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return {};
    return { static_cast<std::int64_t>(size),
        static_cast<std::int64_t>(modified.time_since_epoch().count()) };
}

} // namespace tilebeat
