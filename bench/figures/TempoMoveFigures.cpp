// What a move of the tempo costs: the process's CPU while one loop sounds and the tempo moves, in a
// small folder and a large one; the CPU time one move costs in the large folder, and the memory left after
// moving there and back; taps right after a move.

#include "bench/Figures.h"
#include "bench/Hits.h"
#include "bench/LoopBank.h"
#include "bench/Measure.h"
#include "bench/PacedRecorder.h"
#include "bench/PacedRun.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/PlayOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tilebeat {

namespace {

constexpr std::size_t repetitions = 5;
constexpr double playedRate = 1.5;
constexpr std::size_t largeFolder = 300;

// One loop sounds at about `playedRate` for `seconds`, paced in 256-frame periods; every `moveSeconds`
// the tempo moves a hair either side of it, as a slider nudged does, when `moveSeconds` is given. The
// process's CPU time per second.
double shareWhilePlaying(LoopBank& bank, double seconds, std::optional<double> moveSeconds)
{
    constexpr std::size_t periodFrames = 256;
    auto periodsPerMove = moveSeconds ? static_cast<std::size_t>(*moveSeconds * 44100 / periodFrames) : 0;
    double wallBefore = wallSeconds();
    double cpuBefore = processCpuSeconds();
    runPaced(bank, periodFrames, seconds, [&](std::size_t period) {
        if (moveSeconds && period % periodsPerMove == 0)
            bank.setRate(period / periodsPerMove % 2 ? playedRate - 0.01 : playedRate + 0.01);
        if (!bank.model().firstPlayingIndex())
            bank.model().playLoop(0);
    });
    return (processCpuSeconds() - cpuBefore) / (wallSeconds() - wallBefore);
}

std::vector<Finding> measureMovesWhilePlaying(const Fixtures& fixtures)
{
    constexpr double seconds = 6;
    constexpr double moveSeconds = 0.25;
    std::vector<Finding> findings;
    for (std::size_t loops : { std::size_t(4), largeFolder }) {
        LoopBank bank(fixtures.bankOf(loops), playedRate, StretchTiming::Ahead, 256);
        std::vector<double> moving;
        std::vector<double> resting;
        for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
            moving.push_back(shareWhilePlaying(bank, seconds, moveSeconds));
            bank.setRate(playedRate);
            bank.waitForCopy(0);
            resting.push_back(shareWhilePlaying(bank, seconds, std::nullopt));
        }
        auto share = median(moving) * 100;
        findings.push_back({ "23 tempo moves",
            "folder of " + std::to_string(loops)
                + ", one loop at 1.5x, tempo moved every 0.25 s, 256-frame "
                  "periods: the process's CPU, every thread, median of 5 runs of 6 s",
            { share, "% of a core" }, "the same play, the tempo at rest",
            Measurement { median(resting) * 100, "% of a core" }, share / 15, "at most 15% of a core",
            share <= 15 });
    }
    return findings;
}

// The large folder at 1.0x, nothing playing: the CPU time of the process in the seconds after one move
// to a stretched rate, and its resident set once the tempo is back at 1.0x and has rested, against that
// before the move.
std::vector<Finding> measureOneMove(const Fixtures& fixtures)
{
    constexpr double afterMove = 8;
    constexpr double afterReturn = 3;
    LoopBank bank(fixtures.bankOf(largeFolder), 1.0, StretchTiming::Ahead, 256);
    // The loop lit, as after a tap.
    bank.model().playLoop(0);
    bank.model().stopAllLoops();
    sleepUntil(wallSeconds() + 2);
    double idleBefore = processCpuSeconds();
    sleepUntil(wallSeconds() + afterMove);
    double idle = processCpuSeconds() - idleBefore;

    std::vector<double> moveCpu;
    std::vector<double> residentBefore;
    std::vector<double> growth;
    for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
        double resident = residentBytes();
        double cpuBefore = processCpuSeconds();
        // A rate not played before, so that nothing stretched for an earlier move serves it.
        bank.setRate(playedRate + 0.01 * static_cast<double>(repetition));
        sleepUntil(wallSeconds() + afterMove);
        moveCpu.push_back(processCpuSeconds() - cpuBefore);
        bank.setRate(1.0);
        sleepUntil(wallSeconds() + afterReturn);
        residentBefore.push_back(resident);
        growth.push_back(residentBytes() - resident);
    }
    auto cpu = median(moveCpu);
    auto before = median(residentBefore);
    auto grown = median(growth);
    constexpr double mebibyte = 1024 * 1024;
    return {
        { "23 tempo moves",
            "folder of 300 at 1.0x, nothing playing: CPU time of the process in the 8 s after one move to "
            "1.5x, median of 5",
            { cpu, "core-seconds" }, "8 s with the tempo at rest", Measurement { idle, "core-seconds" },
            cpu / 2, "at most 2 core-seconds", cpu <= 2 },
        { "23 tempo moves",
            "folder of 300: resident growth after a move to 1.5x and 3 s back at 1.0x, median of 5",
            { grown / mebibyte, "MiB" }, "resident before the move", Measurement { before / mebibyte, "MiB" },
            grown / before, "within 5% of before", std::abs(grown) <= 0.05 * before },
    };
}

// Which loop a tap right after a move plays: the one played last, whose head each move has made again
// soon after it, or one not played since the folder was opened, which has no head at any rate.
enum class Tapped {
    PlayedLast,
    NotPlayedYet,
};

// Where the loop's first hit lies in the frames that a play of `player` asked for now reads: the loop at
// 1.0x, else its whole play stretched ahead at its rate, else its latest head (at the new rate, or the one
// made before the move), else the loop's own frames, from which the first frames of its stream fade in.
double hitInReadFrames(FilePlayer& player, float threshold)
{
    const auto& voice = player.voice();
    const auto* copy = voice.copy();
    const auto* head = player.heads().current();
    const auto& frames = voice.rate() == 1.0 ? player.audio().left
        : copy && copy->rate == voice.rate() ? copy->left
        : head                               ? head->left
                                             : player.audio().left;
    return static_cast<double>(firstHit(frames, threshold));
}

// 50 taps, each 0 to 100 ms after a move between `rate` and a rate 2% above it, at phases spread over a
// period: the worst, in frames from the call to the loop's first hit, less where the hit lies in the
// frames the play reads. Those are looked at before and after the call; when a head or a copy came in
// between, the earlier hit counts, so that the tap is never credited with frames it did not read.
double worstTapAfterMove(const Fixtures& fixtures, std::size_t periodFrames, double rate, Tapped tapped)
{
    constexpr std::size_t taps = 50;
    constexpr double heardSeconds = 0.05;
    constexpr double quietSeconds = 0.03;
    const std::array<double, 2> moves { rate, rate * 1.02 };
    // A loop of its own for every tap, beyond the few played last, which the moves make heads for.
    auto folder
        = tapped == Tapped::PlayedLast ? fixtures.tapLoop() : fixtures.tapLoops(PlayOrder::soonCount + taps);
    LoopBank bank(folder, rate, StretchTiming::Ahead, static_cast<unsigned>(periodFrames));
    auto threshold = hitThreshold(bank.decoded(0));
    auto tappedLoop
        = [&](std::size_t tap) { return tapped == Tapped::PlayedLast ? 0 : PlayOrder::soonCount + tap; };
    if (tapped == Tapped::PlayedLast) {
        // Played once, as the loop a musician taps again, with its heads at both rates made.
        bank.model().playLoop(0);
        bank.model().stopAllLoops();
        for (auto move : moves) {
            bank.setRate(move);
            bank.waitForHeads();
        }
    }

    auto period = static_cast<double>(periodFrames);
    PacedRecorder recorder(
        bank, periodFrames, static_cast<double>(taps) * (0.1 + heardSeconds + quietSeconds + 0.05) + 1);
    std::vector<std::pair<double, double>> calls;
    for (std::size_t tap = 0; tap < taps; ++tap) {
        auto nextPeriod = std::floor(std::max(0.0, recorder.frameAt(wallSeconds())) / period) + 2;
        auto phase = (static_cast<double>(tap % 10) + 0.5) / 10 * period;
        sleepUntil(recorder.timeOf(nextPeriod * period + phase));
        bank.setRate(moves[tap % moves.size()]);
        // Spread evenly over 0 to 100 ms, in an order of their own.
        auto delay = 0.1 * static_cast<double>(tap * 17 % taps) / (taps - 1);
        sleepUntil(wallSeconds() + delay);
        auto index = tappedLoop(tap);
        auto& player = static_cast<FilePlayer&>(*bank.model().loopPlayers().at(index));
        auto hitBefore = hitInReadFrames(player, threshold);
        double called = wallSeconds();
        bank.model().playLoop(static_cast<std::int64_t>(index));
        calls.emplace_back(recorder.frameAt(called), std::min(hitBefore, hitInReadFrames(player, threshold)));
        sleepUntil(called + heardSeconds);
        bank.model().stopAllLoops();
        sleepUntil(called + heardSeconds + quietSeconds);
    }
    recorder.stop();

    double worst = 0;
    for (auto [callFrame, hitFrame] : calls) {
        auto hit = firstHit(recorder.left(), threshold, static_cast<std::size_t>(callFrame));
        worst = std::max(worst,
            hit < recorder.left().size() ? static_cast<double>(hit) - callFrame - hitFrame
                                         : std::numeric_limits<double>::infinity());
    }
    return worst;
}

std::vector<Finding> measureTapsAfterMoves(const Fixtures& fixtures)
{
    std::vector<Finding> findings;
    for (auto tapped : { Tapped::PlayedLast, Tapped::NotPlayedYet }) {
        for (std::size_t periodFrames : { 256, 1024 }) {
            for (double rate : { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 }) {
                auto worst = worstTapAfterMove(fixtures, periodFrames, rate, tapped);
                auto period = static_cast<double>(periodFrames);
                findings.push_back({ "23 tempo moves",
                    "tap 0-100 ms after a move to " + rateText(rate) + " (from 2% above), period "
                        + std::to_string(periodFrames)
                        + (tapped == Tapped::PlayedLast ? ", the loop played last"
                                                        : ", a loop not played yet")
                        + ": worst of 50 taps",
                    { worst, "frames" }, "period", Measurement { period, "frames" }, worst / period,
                    "within one period", worst <= period });
            }
        }
    }
    return findings;
}

} // namespace

std::vector<Finding> measureTempoMoves(const Fixtures& fixtures)
{
    auto findings = measureMovesWhilePlaying(fixtures);
    for (auto& finding : measureOneMove(fixtures))
        findings.push_back(finding);
    for (auto& finding : measureTapsAfterMoves(fixtures))
        findings.push_back(finding);
    for (auto& finding : measureTempoMoveHeard(fixtures))
        findings.push_back(finding);
    return findings;
}

} // namespace tilebeat
