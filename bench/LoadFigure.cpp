#include "bench/BankLoad.h"
#include "bench/Figures.h"
#include "bench/Measure.h"

#include <algorithm>
#include <stdexcept>

namespace tilebeat {

namespace {

constexpr std::size_t loopCount = 36;
constexpr std::size_t runs = 5;
constexpr double mebibyte = 1024 * 1024;

// The reference decoder, one file after another, to 32-bit float as the library decodes.
double decodeOneAfterAnother(
    const std::filesystem::path& resources, std::size_t count, const std::filesystem::path& log)
{
    double seconds = 0;
    for (std::size_t number = 0; number < count; ++number) {
        auto file = resources / ("s" + std::to_string(number) + ".mp3");
        auto run = runProgram({ "mpg123", "-q", "-e", "f32", "-O", "/dev/null", file.string() }, log);
        if (run.exitStatus != 0)
            throw std::runtime_error("mpg123 could not decode " + file.string());
        seconds += run.wallSeconds;
    }
    return seconds;
}

} // namespace

std::vector<Finding> measureLoad(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto resources = fixtures.bankOf(loopCount);
    std::vector<double> bankSeconds;
    std::vector<double> anchorSeconds;
    std::vector<double> growth;
    double decodedBytes = 0;
    // Taken in turns, so that both see the same state of the machine.
    for (std::size_t run = 0; run < runs; ++run) {
        auto load = measureBankLoad(resources, log);
        bankSeconds.push_back(load.seconds);
        growth.push_back(load.residentGrowth);
        decodedBytes = load.decodedBytes;
        anchorSeconds.push_back(decodeOneAfterAnother(resources, loopCount, log));
    }

    // What the engine holds before any loop: the part of the growth that does not scale with the PCM.
    auto engineAlone = measureBankLoad(fixtures.bankOf(0), log).residentGrowth;

    auto bank = median(bankSeconds);
    auto anchor = median(anchorSeconds);
    auto speedUp = anchor / bank;
    auto growthRatio = median(growth) / decodedBytes;
    auto loops = std::to_string(loopCount) + " loops";
    return {
        { "1 load", "bank of " + loops + ", decoding included", { bank * 1000, "ms" },
            "mpg123 one after another", Measurement { anchor * 1000, "ms" }, speedUp, "at least 6x faster",
            speedUp >= 6 },
        { "1 load", "resident growth for " + loops, { median(growth) / mebibyte, "MiB" }, "decoded PCM",
            Measurement { decodedBytes / mebibyte, "MiB" }, growthRatio, "within 1.1x of the PCM",
            growthRatio <= 1.1 },
        { "1 load", "resident growth of the started engine with no loops", { engineAlone / mebibyte, "MiB" },
            "", std::nullopt, std::nullopt, "", std::nullopt },
    };
}

} // namespace tilebeat
