/*
 * Measures one bank of 100 loops and turns it into two findings: how far resident memory grew
 * beyond the decoded PCM once the loops were loaded, and again after they were played. Both are
 * held to the same budget.
 */
#include "bench/BankLoad.h"
#include "bench/Figures.h"

namespace tilebeat {

namespace {

constexpr std::size_t loopCount = 100;
constexpr double mebibyte = 1024 * 1024;
// The limit itself misses the goal: 16 MiB beyond the PCM is a share of 0.5, 32 MiB is 1 and
// fails.
constexpr double budget = 32 * mebibyte;

} // namespace

std::vector<Finding> measureBankMemory(const Fixtures& fixtures, const std::filesystem::path& log)
{
    auto load = measureBankLoad(fixtures.bankOf(loopCount), log);
    auto beyondLoaded = load.residentGrowth - load.decodedBytes;
    auto beyondPlayed = load.residentGrowthAfterPlays - load.decodedBytes;
    Measurement pcm { load.decodedBytes / mebibyte, "MiB" };
    auto loops = std::to_string(loopCount) + " loops";
    return {
        { "5 memory", loops + " loaded, beyond their PCM", { beyondLoaded / mebibyte, "MiB" }, "PCM", pcm,
            beyondLoaded / budget, "under 32 MiB", beyondLoaded < budget },
        { "5 memory",
            loops + " loaded, each played at " + rateText(bankLoadPlayedRate) + ", beyond their PCM",
            { beyondPlayed / mebibyte, "MiB" }, "PCM", pcm, beyondPlayed / budget, "under 32 MiB",
            beyondPlayed < budget },
    };
}

} // namespace tilebeat
