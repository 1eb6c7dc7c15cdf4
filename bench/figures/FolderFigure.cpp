/*
 * Measures how fast and how lean the window starts on a folder of a user's own loops. It writes a
 * folder of generated sound files, then in each run decodes them serially for comparison and
 * starts the window on an empty folder, on the full folder without cached tiles, and on the full
 * folder again. The first full start fills the tile cache that the second one reads, so their
 * order is part of the measurement. Medians over the runs are then set against the goals.
 */
#include "bench/Figures.h"
#include "bench/FolderWindow.h"
#include "bench/Measure.h"
#include "platform/audio/files/AudioFileDecoding.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

constexpr std::size_t loopCount = 300;
constexpr std::size_t runs = 5;
constexpr double mebibyte = 1024 * 1024;

// Loops of 2 to 8 s in three shapes that take the decoder's every path: stereo at the output's rate,
// stereo at another rate, mono at another rate in 24 bits.
std::filesystem::path userFolder(const Fixtures& fixtures)
{
    auto folder = fixtures.scratch() / "user-loops";
    std::filesystem::create_directories(folder);
    for (std::size_t index = 0; index < loopCount; ++index) {
        // The lengths rise evenly, from 2 s at index 0 to 8 s at index 299; dividing by loopCount
        // would stop just short of 8.
        double seconds = 2 + 6.0 * static_cast<double>(index) / (loopCount - 1);
        auto name = "s" + std::to_string(index);
        // The 300 loops split into 100 of each shape, and adding the index to the pitch keeps the
        // loops of one shape different from each other.
        switch (index % 3) {
        case 0:
            writeSoundFile(folder / (name + ".wav"),
                sine(110 + index, static_cast<std::size_t>(seconds * 44100)), SoundFormat::Wav16);
            break;
        case 1:
            writeSoundFile(folder / (name + ".flac"),
                sine(220 + index, static_cast<std::size_t>(seconds * 48000), 48000), SoundFormat::Flac);
            break;
        default:
            writeSoundFile(folder / (name + ".wav"),
                sine(330 + index, static_cast<std::size_t>(seconds * 22050), 22050, 1), SoundFormat::Wav24);
            break;
        }
    }
    return folder;
}

// The library's decoder on every loop of the folder, one after another on this thread.
double decodeOneAfterAnother(const std::filesystem::path& folder)
{
    double started = wallSeconds();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The decoded audio is dropped at once; only the time counts, and a file that fails would
        // make the total too small, so it ends the benchmark.
        if (decodeAudioFile(entry.path().string(), 44100).isError())
            throw std::runtime_error("the library cannot decode " + entry.path().string());
    }
    return wallSeconds() - started;
}

// Takes a pointer to the member, so one function serves seconds, byte counts and tile counts
// alike; all are converted to double for the median.
template<typename Value>
double medianOf(const std::vector<FolderWindow>& windows, Value FolderWindow::*member)
{
    std::vector<double> values;
    for (const auto& window : windows)
        values.push_back(static_cast<double>(window.*member));
    return median(values);
}

} // namespace

std::vector<Finding> measureFolderWindow(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto folder = userFolder(fixtures);
    auto empty = fixtures.scratch() / "no-loops";
    std::filesystem::create_directories(empty);
    auto cache = fixtures.scratch() / "tile-cache";

    // Taken in turns, so that each sees the same state of the machine: an empty folder, a first start
    // (no tiles cached), a second start (every tile cached).
    std::vector<FolderWindow> emptyStarts, firstStarts, secondStarts;
    std::vector<double> serialDecoding;
    for (std::size_t run = 0; run < runs; ++run) {
        serialDecoding.push_back(decodeOneAfterAnother(folder));
        emptyStarts.push_back(measureFolderWindow(empty, cache, log));
        // Clearing the cache here, after the empty start and right before the first full one,
        // makes that start paint its tiles anew in each run, not just in the first.
        std::filesystem::remove_all(cache);
        firstStarts.push_back(measureFolderWindow(folder, cache, log));
        secondStarts.push_back(measureFolderWindow(folder, cache, log));
    }

    auto emptyWindow = medianOf(emptyStarts, &FolderWindow::secondsToWindow);
    auto first = medianOf(firstStarts, &FolderWindow::secondsToEveryTile);
    auto second = medianOf(secondStarts, &FolderWindow::secondsToEveryTile);
    auto firstWindow = medianOf(firstStarts, &FolderWindow::secondsToWindow);
    auto pcm = medianOf(firstStarts, &FolderWindow::decodedBytes);
    // This is the difference of two medians, not the median of the differences, so growth and PCM
    // may come from different runs.
    auto beyond = medianOf(firstStarts, &FolderWindow::residentGrowth) - pcm;
    auto emptyGrowth = medianOf(emptyStarts, &FolderWindow::residentGrowth);
    // For 200 MiB of PCM the budget is 20 + 32 = 52 MiB.
    auto memoryBudget = 0.1 * pcm + 32 * mebibyte;
    // The worse of the two kinds of start is reported, so a smooth cached start cannot hide a late
    // frame while tiles are painted.
    auto worstFrame = std::max(medianOf(firstStarts, &FolderWindow::worstFrameLateness),
        medianOf(secondStarts, &FolderWindow::worstFrameLateness));
    auto loops = std::to_string(loopCount) + " loops of 2-8 s";
    auto serial = median(serialDecoding);
    auto parallel = medianOf(firstStarts, &FolderWindow::loadingSeconds);
    // hardware_concurrency() may return 0 when the count is unknown; taking at least 1 keeps the
    // division below valid.
    auto cores = static_cast<double>(std::max(1u, std::thread::hardware_concurrency()));
    auto speedUp = serial / parallel;
    // A quick second start meets its goal only if all 300 tiles came from the cache and none was
    // painted; otherwise the time would not be that of a cached start.
    auto cachedRight = medianOf(secondStarts, &FolderWindow::tilesFromCache) == loopCount
        && medianOf(secondStarts, &FolderWindow::tilesPainted) == 0;
    // Where there is a goal, the ratio is against the goal's limit, or against the core count for
    // decoding, while the anchor is only shown beside it. Serial decoding in 12 s against 2 s in
    // parallel is a speed-up of 6, which on 8 cores gives 0.75 and just passes. Rows with
    // std::nullopt for the verdict explain the others and never count as misses.
    return {
        { "9 own loops", "start to every tile drawn, " + loops + ", no tiles cached", { first * 1000, "ms" },
            "the window on an empty folder", Measurement { emptyWindow * 1000, "ms" }, first, "under 1 s",
            first < 1 },
        { "9 own loops", "start to every tile drawn, every tile cached", { second * 1000, "ms" },
            "the window on an empty folder", Measurement { emptyWindow * 1000, "ms" }, second / 0.3,
            "at most 300 ms", second <= 0.3 && cachedRight },
        { "9 own loops", "start to the window shown (loops decoded), no tiles cached",
            { firstWindow * 1000, "ms" }, "", std::nullopt, std::nullopt, "", std::nullopt },
        { "9 own loops", "main screen loaded: " + loops + " decoded in parallel", { parallel * 1000, "ms" },
            "decoded one after another", Measurement { serial * 1000, "ms" }, speedUp / cores,
            "at least 0.75x as fast as one core a loop", speedUp >= 0.75 * cores },
        { "9 own loops", "resident growth beyond the PCM, " + loops, { beyond / mebibyte, "MiB" },
            "10% of the PCM + 32 MiB", Measurement { memoryBudget / mebibyte, "MiB" }, beyond / memoryBudget,
            "within the budget", beyond < memoryBudget },
        { "9 own loops", "resident growth of the window on an empty folder",
            { emptyGrowth / mebibyte, "MiB" }, "", std::nullopt, std::nullopt, "", std::nullopt },
        { "9 own loops", "main thread: latest 16 ms frame while tiles are drawn",
            { worstFrame * 1000, "ms late" }, "a frame", Measurement { 16, "ms" }, worstFrame / 0.05,
            "under 50 ms late", worstFrame < 0.05 },
    };
}

} // namespace tilebeat
