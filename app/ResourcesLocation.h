#pragma once

#include "platform/core/ErrorOr.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tilebeat {

// The resources directory: the one given on the command line, else the data directory installed
// with the binary (share/tilebeat beside its bin/), else the source tree's resources/ (for a binary run from
// its build directory).
ErrorOr<std::filesystem::path> locateResources(const std::optional<std::string>& given);

} // namespace tilebeat
