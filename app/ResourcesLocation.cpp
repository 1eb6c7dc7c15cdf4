/*
 * Tries up to three places in order and returns the first that is a directory, or an error that
 * says what to do.
 */
#include "app/ResourcesLocation.h"

#include <system_error>

namespace tilebeat {

ErrorOr<std::filesystem::path> locateResources(const std::optional<std::string>& given)
{
    std::error_code error;
    if (given) {
        // A wrong directory given by the user is an error and does not fall back to the others.
        if (!std::filesystem::is_directory(*given, error))
            return Error { "resources directory '" + *given + "' does not exist" };
        return std::filesystem::path(*given);
    }
    auto binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // With ../share/tilebeat as the relative part, /usr/bin/tilebeat gives
        // /usr/share/tilebeat.
        auto installed = (binary.parent_path() / TILEBEAT_INSTALLED_RESOURCES).lexically_normal();
        if (std::filesystem::is_directory(installed, error))
            return installed;
    }
    if (std::filesystem::is_directory(TILEBEAT_SOURCE_RESOURCES, error))
        return std::filesystem::path(TILEBEAT_SOURCE_RESOURCES);
    return Error { "no resources directory found; give one with --resources DIR" };
}

} // namespace tilebeat
