#pragma once

// Building a loop bank in a process of its own, so that its memory is measured from a clean start.

#include <filesystem>

namespace tilebeat {

struct BankLoad {
    double seconds = 0;
    double decodedBytes = 0;
    // Growth of the resident set once the bank is built, and once every loop has also been played.
    double residentGrowth = 0;
    double residentGrowthAfterPlays = 0;
};

// Off the recorded tempo, so that every play after the load goes through a stretcher.
constexpr double bankLoadPlayedRate = 1.5;

// Runs this program as `bankLoadCommand DIR RESULT` and reads what it measured.
BankLoad measureBankLoad(const std::filesystem::path& resources, const std::filesystem::path& log);

// The measuring process's side: builds the bank of `resources`, then plays every loop briefly at a
// stretched rate, and writes the figures to `result`.
constexpr auto bankLoadCommand = "bank-load";
int runBankLoad(const std::filesystem::path& resources, const std::filesystem::path& result);

} // namespace tilebeat
