#include "app/ResourcesLocation.h"

#include <system_error>

namespace tilebeat {

ErrorOr<std::filesystem::path> locateResources(const std::optional<std::string>& given)
{
    std::error_code error;
    if (given) {
        if (!std::filesystem::is_directory(*given, error))
            return Error { "resources directory '" + *given + "' does not exist" };
        return std::filesystem::path(*given);
    }
    for (std::filesystem::path candidate : { TILEBEAT_INSTALLED_RESOURCES, TILEBEAT_SOURCE_RESOURCES }) {
        if (std::filesystem::is_directory(candidate, error))
            return candidate;
    }
    return Error { "no resources directory found; give one with --resources DIR" };
}

} // namespace tilebeat
