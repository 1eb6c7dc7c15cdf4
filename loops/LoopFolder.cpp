/*
 * Lists the top level of a folder, keeps the regular files whose names pass a purely textual
 * extension test, and returns them as absolute URLs in natural order.
 */
#include "loops/LoopFolder.h"

#include "loops/NaturalOrder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <system_error>

namespace tilebeat {

bool isLoopFileName(std::string_view fileName)
{
    static constexpr std::array<std::string_view, 9> extensions
        = { "mp3", "wav", "flac", "ogg", "oga", "opus", "aif", "aiff", "aifc" };
    // The last dot decides: "take.1.WAV" gives "wav", while "kick." gives an empty extension,
    // which matches nothing.
    auto dot = fileName.rfind('.');
    // A name that is only an extension (".wav") is a hidden file.
    if (dot == std::string_view::npos || dot == 0 || fileName.front() == '.')
        return false;
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::optional<std::vector<Url>> loopFilesInFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return std::nullopt;
    std::vector<Url> urls;
    for (const auto& entry : entries) {
        // The error overload returns false instead of throwing, so an entry whose type cannot be
        // read is left out, as is a directory named "x.wav".
        if (isLoopFileName(entry.path().filename().string()) && entry.is_regular_file(error))
            urls.emplace_back(std::filesystem::absolute(entry.path()).string());
    }
    sortInNaturalOrder(urls);
    return urls;
}

} // namespace tilebeat
