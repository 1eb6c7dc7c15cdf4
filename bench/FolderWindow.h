#pragma once

// The window opened on a folder of the user's own loops, in a process of its own, as the application
// opens it: from the process's start to the window with every tile drawn from the sound, and to every
// loop's tempo found.

#include "bench/Measure.h"

#include <filesystem>
#include <vector>

namespace tilebeat {

struct FolderWindow {
    // From the process's start to the window shown, and to every tile drawn.
    double secondsToWindow = 0;
    double secondsToEveryTile = 0;
    // From the process's start to every loop's tempo known to the tiles.
    double secondsToEveryTempo = 0;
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

// Runs this program as `folderWindowCommand FOLDER TILE_CACHE TEMPO_CACHE RESULT` and reads what it
// measured. The application keeps both in one directory.
FolderWindow measureFolderWindow(const std::filesystem::path& folder, const std::filesystem::path& tileCache,
    const std::filesystem::path& tempoCache, const std::filesystem::path& log);

// The median of one measurement over several windows.
template<typename Value>
double medianOf(const std::vector<FolderWindow>& windows, Value FolderWindow::*member)
{
    std::vector<double> values;
    for (const auto& window : windows)
        values.push_back(static_cast<double>(window.*member));
    return median(values);
}

constexpr auto folderWindowCommand = "folder-window";
// The measuring process's side.
int runFolderWindow(const std::filesystem::path& folder, const std::filesystem::path& tileCache,
    const std::filesystem::path& tempoCache, const std::filesystem::path& result);

} // namespace tilebeat
