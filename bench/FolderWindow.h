#pragma once

// The window opened on a folder of the user's own loops, in a process of its own, as the application
// opens it: from the process's start to the window with every tile drawn from the sound.

#include <filesystem>

namespace tilebeat {

struct FolderWindow {
    // From the process's start to the window shown, and to every tile drawn.
    double secondsToWindow = 0;
    double secondsToEveryTile = 0;
    // Of which the main screen's loading: the loop bank built, every loop decoded in parallel.
    double loadingSeconds = 0;
    // The latest a 16 ms timer on the main thread fired, beyond its time, from the window on until
    // every tile was drawn.
    double worstFrameLateness = 0;
    double decodedBytes = 0;
    // Growth of the resident set from the process's start to every tile drawn.
    double residentGrowth = 0;
    int tilesPainted = 0;
    int tilesFromCache = 0;
};

// Runs this program as `folderWindowCommand FOLDER CACHE RESULT` and reads what it measured.
FolderWindow measureFolderWindow(const std::filesystem::path& folder, const std::filesystem::path& cache,
    const std::filesystem::path& log);

constexpr auto folderWindowCommand = "folder-window";
// The measuring process's side.
int runFolderWindow(const std::filesystem::path& folder, const std::filesystem::path& cache,
    const std::filesystem::path& result);

} // namespace tilebeat
