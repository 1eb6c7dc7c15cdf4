#pragma once

#include "platform/core/Url.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tilebeat {

// A folder of the user's own loops, which replaces the bundle's loops. Its loops are the regular files
// at its top whose extension names an audio format tilebeat reads (mp3, WAV, FLAC, Ogg Vorbis, Opus,
// AIFF; in any case), hidden files aside.

// Whether `fileName` names a loop file by its extension.
bool isLoopFileName(std::string_view fileName);

// The folder's loop files in the natural order of their names (as a file manager shows them); none
// when the folder cannot be listed.
std::optional<std::vector<Url>> loopFilesInFolder(const std::filesystem::path& folder);

} // namespace tilebeat
