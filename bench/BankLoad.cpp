/*
 * Measures the time and memory a loop bank takes by running this same program again as a child.
 * measureBankLoad starts the child and waits for its result file; runBankLoad does the work there
 * and writes four numbers. Both sides must keep the same order of numbers, as the file carries no
 * names.
 */
#include "bench/BankLoad.h"

#include "bench/LoopBank.h"
#include "bench/Measure.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace tilebeat {

namespace {

constexpr std::size_t periodFrames = 1024;
// 8 periods of 1024 frames are 8192 frames a loop, about 0.19 s at 44100 Hz.
constexpr std::size_t periodsPlayed = 8;
constexpr double settleSeconds = 0.1;

} // namespace

BankLoad measureBankLoad(const std::filesystem::path& resources, const std::filesystem::path& log)
{
    // Beside the loops, in the fixtures' directory, which goes away with them.
    auto result = resources.parent_path() / "bank-load.result";
    // A result left by an earlier run must not pass for this one's.
    std::filesystem::remove(result);
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    auto run = runProgram({ self.string(), bankLoadCommand, resources.string(), result.string() }, log);
    std::ifstream file(result);
    BankLoad load;
    if (run.exitStatus != 0
        || !(file >> load.seconds >> load.decodedBytes >> load.residentGrowth
            >> load.residentGrowthAfterPlays))
        throw std::runtime_error(
            "the bank of " + resources.string() + " could not be built; see " + log.string());
    return load;
}

int runBankLoad(const std::filesystem::path& resources, const std::filesystem::path& result)
{
    BankLoad load;
    // Both growth figures are taken from this one baseline, so the later one includes the growth
    // of the load.
    double residentBefore = residentBytes();
    double started = wallSeconds();
    LoopBank bank(resources, 1.0, StretchTiming::InCycle);
    load.seconds = wallSeconds() - started;
    // The load gives its decoders' leftovers back to the system on the pool, in a few milliseconds.
    sleepUntil(wallSeconds() + settleSeconds);
    load.residentGrowth = residentBytes() - residentBefore;
    load.decodedBytes = bank.decodedBytes();

    // Changed only after the load's figures are taken, so that they describe a bank at its
    // recorded tempo.
    bank.setRate(bankLoadPlayedRate);
    std::vector<float> left(periodFrames);
    std::vector<float> right(periodFrames);
    for (std::size_t index = 0; index < bank.model().loopCount(); ++index) {
        bank.model().playLoop(static_cast<std::int64_t>(index));
        for (std::size_t period = 0; period < periodsPlayed; ++period)
            bank.pull(left.data(), right.data(), periodFrames);
    }
    load.residentGrowthAfterPlays = residentBytes() - residentBefore;

    std::ofstream file(result);
    // 17 significant digits bring a double back unchanged when the parent reads it.
    file.precision(17);
    file << load.seconds << ' ' << load.decodedBytes << ' ' << load.residentGrowth << ' '
         << load.residentGrowthAfterPlays << '\n';
    return file ? 0 : 1;
}

} // namespace tilebeat
