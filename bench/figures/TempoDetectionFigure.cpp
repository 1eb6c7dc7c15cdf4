// The loops' tempi found beside the loading: the window on a folder of the user's own loops, no tile
// cached, with no tempo cached (every loop listened to) against the same with every tempo cached, taken
// in turns in the same run. Each tempo is found on the worker pool as the tiles are drawn.

#include "bench/Figures.h"
#include "bench/FolderWindow.h"
#include "bench/Measure.h"

namespace tilebeat {

namespace {

constexpr std::size_t runs = 11;

} // namespace

std::vector<Finding> measureTempoDetection(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto folder = fixtures.ownLoops();
    auto tileCache = fixtures.scratch() / "detection-tiles";
    auto tempoCache = fixtures.scratch() / "detection-tempi";
    std::vector<FolderWindow> listening, cached;
    for (std::size_t run = 0; run < runs; ++run) {
        std::filesystem::remove_all(tileCache);
        std::filesystem::remove_all(tempoCache);
        listening.push_back(measureFolderWindow(folder, tileCache, tempoCache, log));
        std::filesystem::remove_all(tileCache);
        cached.push_back(measureFolderWindow(folder, tileCache, tempoCache, log));
    }
    double withDetection = medianOf(listening, &FolderWindow::secondsToEveryTile);
    double withCache = medianOf(cached, &FolderWindow::secondsToEveryTile);
    double ratio = withDetection / withCache;
    auto loops = std::to_string(Fixtures::ownLoopCount) + " loops, no tile cached, median of "
        + std::to_string(runs);
    return {
        { "31 tempo detection", "start to every tile drawn, every tempo found by listening, " + loops,
            { withDetection * 1000, "ms" }, "the same with every tempo cached",
            Measurement { withCache * 1000, "ms" }, ratio, "adds under 20%", ratio < 1.2 },
        { "31 tempo detection", "start to every tempo found, by listening",
            { medianOf(listening, &FolderWindow::secondsToEveryTempo) * 1000, "ms" }, "from the cache",
            Measurement { medianOf(cached, &FolderWindow::secondsToEveryTempo) * 1000, "ms" }, std::nullopt,
            "", std::nullopt },
    };
}

} // namespace tilebeat
