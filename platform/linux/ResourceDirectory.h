#pragma once

// The bundle on Linux: the files at the top of one resources directory.
// Looks only at the top of the directory, and does not cache: every call lists the directory again.
// Resources are regular files, or links to them; other entries are skipped with a line on standard
// error.

#include "platform/core/Bundle.h"

#include <filesystem>

namespace tilebeat {

class ResourceDirectory final : public Bundle {
public:
    explicit ResourceDirectory(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return m_directory; }

    std::optional<std::vector<Url>> urlsForResourcesWithExtension(std::string_view extension) const override;
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const override;

private:
    std::filesystem::path m_directory;
};

} // namespace tilebeat
