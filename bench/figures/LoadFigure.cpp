/*
 * Times how long a bank of loops takes to load, against decoding the same files one by one in this
 * process, and how much resident memory the load adds. For each bank size, bank loads and
 * reference decodes alternate over several runs, and medians of the times and the growth go into
 * one record. The final step turns these records into findings: speed-up for a small and a large
 * bank, and memory growth against the size of the decoded PCM for the small one.
 */
#include "bench/BankLoad.h"
#include "bench/Figures.h"
#include "bench/Measure.h"
#include "platform/audio/files/Mp3Decoder.h"

#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

constexpr std::size_t runs = 5;
constexpr double mebibyte = 1024 * 1024;

// The reference: one process decoding the loops one after another with libmpg123, as the library decodes
// each of them, and keeping them all as the bank does.
double decodeOneAfterAnother(const std::filesystem::path& resources, std::size_t count)
{
    // Outlives the timed span: the elapsed time is computed before the loops are freed, so freeing
    // them is not counted.
    std::vector<DecodedAudio> loops;
    double started = wallSeconds();
    for (std::size_t number = 0; number < count; ++number) {
        // The bank must hold its files as s0.mp3 upwards; a count of 36 ends at s35.mp3.
        auto path = (resources / ("s" + std::to_string(number) + ".mp3")).string();
        auto mp3 = OpenMp3::open(path);
        // A failed open is carried over as a failed decode, so the one check below throws for
        // both.
        auto decoded = mp3.isError() ? ErrorOr<DecodedAudio>(mp3.error()) : mp3.value().decode();
        if (decoded.isError())
            throw std::runtime_error(decoded.error().message);
        loops.push_back(std::move(decoded.value()));
    }
    return wallSeconds() - started;
}

struct Loading {
    double bankSeconds = 0;
    double anchorSeconds = 0;
    double residentGrowth = 0;
    double decodedBytes = 0;
};

Loading measureLoading(const Fixtures& fixtures, std::size_t count, const std::filesystem::path& log)
{
    auto resources = fixtures.bankOf(count);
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
        anchorSeconds.push_back(decodeOneAfterAnother(resources, count));
    }
    // The medians are taken separately, so the two times may come from different runs; the decoded
    // size is the last run's.
    return { median(bankSeconds), median(anchorSeconds), median(growth), decodedBytes };
}

Finding speedUp(const Loading& loading, std::size_t count, double goal, const std::string& goalText)
{
    // Above 1 the bank is faster: 1300 ms against 200 ms gives 6.5, which meets a goal of 6.
    auto ratio = loading.anchorSeconds / loading.bankSeconds;
    return { "1 load", "bank of " + std::to_string(count) + " loops, decoding included",
        { loading.bankSeconds * 1000, "ms" }, "libmpg123 one loop after another, in one process",
        Measurement { loading.anchorSeconds * 1000, "ms" }, ratio, goalText, ratio >= goal };
}

} // namespace

std::vector<Finding> measureLoad(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto small = measureLoading(fixtures, 36, log);
    auto large = measureLoading(fixtures, 300, log);
    // What the engine holds before any loop: the part of the growth that does not scale with the PCM.
    auto engineAlone = measureBankLoad(fixtures.bankOf(0), log).residentGrowth;

    // hardware_concurrency may return 0 when the count is unknown, which would make the goal 0 and
    // let any ratio pass.
    auto cores = std::max(1u, std::thread::hardware_concurrency());
    // Scales with the machine: 8 cores ask for 6x, 16 for 12x.
    auto largeGoal = 0.75 * cores;
    // The engine's own memory is not subtracted, so it counts towards the 1.1 limit.
    auto growthRatio = small.residentGrowth / small.decodedBytes;
    return {
        speedUp(small, 36, 6, "at least 6x faster"),
        speedUp(large, 300, largeGoal,
            "at least " + rateText(largeGoal) + " faster (0.75 x " + std::to_string(cores) + " cores)"),
        { "1 load", "resident growth for 36 loops", { small.residentGrowth / mebibyte, "MiB" }, "decoded PCM",
            Measurement { small.decodedBytes / mebibyte, "MiB" }, growthRatio, "within 1.1x of the PCM",
            growthRatio <= 1.1 },
        { "1 load", "resident growth of the started engine with no loops", { engineAlone / mebibyte, "MiB" },
            "", std::nullopt, std::nullopt, "", std::nullopt },
    };
}

} // namespace tilebeat
