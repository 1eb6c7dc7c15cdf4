#include "platform/linux/ResourceDirectory.h"

#include "platform/core/EscapedText.h"

#include <iostream>
#include <system_error>

namespace tilebeat {

ResourceDirectory::ResourceDirectory(std::filesystem::path directory)
    : m_directory(std::filesystem::absolute(std::move(directory)))
{
}

std::optional<std::vector<Url>> ResourceDirectory::urlsForResourcesWithExtension(
    std::string_view extension) const
{
    std::error_code error;
    std::filesystem::directory_iterator entries(m_directory, error);
    if (error)
        return std::nullopt;

    std::string suffix = "." + std::string(extension);
    std::vector<Url> urls;
    for (const auto& entry : entries) {
        auto name = entry.path().filename().string();
        // A name that is only the suffix (".mp3") has no stem: it is a hidden file, not a resource.
        if (name.size() <= suffix.size() || !name.ends_with(suffix))
            continue;
        // A directory, a FIFO (which would block its reader), a device or a dangling link is no resource.
        if (!entry.is_regular_file(error)) {
            std::cerr << "tilebeat: skipping " << escapedControlCharacters(entry.path().string())
                      << ": not a regular file\n";
            continue;
        }
        urls.emplace_back(entry.path().string());
    }
    return urls;
}

std::optional<std::string> ResourceDirectory::pathForResource(
    std::string_view name, std::string_view type) const
{
    auto path = m_directory / (std::string(name) + "." + std::string(type));
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path.string();
}

} // namespace tilebeat
