// What a musician hears while playing: silent periods in re-triggers and switches, how long the audio
// callback takes with a stretched loop at small periods and how often it overruns, how soon a tempo
// move is heard, the step at a rate change across 1.0, and the level of a stretched play's first hit.

#include "bench/Figures.h"
#include "bench/Hits.h"
#include "bench/LoopBank.h"
#include "bench/Measure.h"
#include "bench/PacedRun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilebeat {

namespace {

constexpr double sampleRate = 44100;
constexpr std::size_t repetitions = 5;
// The length of the tone loops.
constexpr double toneSeconds = 4;

// Periods of nothing but silence after the first frame that sounded.
std::size_t silentPeriods(const std::vector<float>& left, std::size_t periodFrames)
{
    auto first = firstHit(left, 1e-3f);
    std::size_t silent = 0;
    for (auto start = first; start + periodFrames <= left.size(); start += periodFrames) {
        bool quiet = std::all_of(left.begin() + static_cast<std::ptrdiff_t>(start),
            left.begin() + static_cast<std::ptrdiff_t>(start + periodFrames),
            [](float sample) { return std::fabs(sample) < 1e-4f; });
        silent += quiet ? 1 : 0;
    }
    return silent;
}

enum class Tap {
    SameLoop,
    OtherLoop,
};

std::vector<Finding> measureSilentPeriods(const Fixtures& fixtures)
{
    constexpr std::size_t plays = 100;
    constexpr double spacing = 0.04;
    constexpr double rate = 1.5;
    std::vector<Finding> findings;
    for (std::size_t periodFrames : { 256, 1024 }) {
        for (auto tap : { Tap::SameLoop, Tap::OtherLoop }) {
            std::vector<double> counts;
            for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
                LoopBank bank(
                    fixtures.toneLoops(), rate, StretchTiming::Ahead, static_cast<unsigned>(periodFrames));
                bank.waitForHeads();
                auto periodsPerPlay = spacing * sampleRate / static_cast<double>(periodFrames);
                std::size_t played = 0;
                double nextPlay = 0;
                auto run = runPaced(bank, periodFrames, plays * spacing + 0.2, [&](std::size_t period) {
                    if (played < plays && static_cast<double>(period) >= nextPlay) {
                        bank.model().playLoop(
                            tap == Tap::SameLoop ? 0 : static_cast<std::int64_t>(played % 2));
                        ++played;
                        nextPlay += periodsPerPlay;
                    }
                });
                counts.push_back(static_cast<double>(silentPeriods(run.left, periodFrames)));
            }
            auto count = median(counts);
            findings.push_back({ "12 silent periods",
                std::string(tap == Tap::SameLoop ? "100 re-triggers" : "100 switches") + " at "
                    + rateText(rate) + ", period " + std::to_string(periodFrames) + ", median of 5",
                { count, "periods" }, "", std::nullopt, std::nullopt, "none", count == 0 });
        }
    }
    return findings;
}

// One stretched loop at 1.5x, the tempo moved every second, against the same periods with nothing
// playing: the longest pull, and the pulls longer than their period. Then the same loop once it is
// stretched whole, the tempo at rest: a play that copies.
std::vector<Finding> measureCallbacks(const Fixtures& fixtures)
{
    constexpr double seconds = 60;
    std::vector<Finding> findings;
    for (std::size_t periodFrames : { 64, 128 }) {
        double period = static_cast<double>(periodFrames) / sampleRate;
        auto perSecond = static_cast<std::size_t>(sampleRate / static_cast<double>(periodFrames));
        std::vector<double> worst;
        std::vector<double> worstCpu;
        std::vector<double> overruns;
        std::vector<double> idleOverruns;
        std::vector<double> readyOverruns;
        for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
            LoopBank idle(fixtures.renderedLoopDirectory(), 1.5, StretchTiming::Ahead,
                static_cast<unsigned>(periodFrames));
            auto quiet = runPaced(idle, periodFrames, seconds, [](std::size_t) {});
            LoopBank bank(fixtures.renderedLoopDirectory(), 1.5, StretchTiming::Ahead,
                static_cast<unsigned>(periodFrames));
            bank.waitForHeads();
            auto playing = runPaced(bank, periodFrames, seconds, [&](std::size_t number) {
                if (number % perSecond == 0)
                    bank.setRate(number / perSecond % 2 ? 1.4 : 1.5);
                if (!bank.model().firstPlayingIndex())
                    bank.model().playLoop(0);
            });
            auto over = [&](const PacedRun& run) {
                return static_cast<double>(std::count_if(run.pullSeconds.begin(), run.pullSeconds.end(),
                    [&](double pull) { return pull > period; }));
            };
            worst.push_back(*std::max_element(playing.pullSeconds.begin(), playing.pullSeconds.end()));
            worstCpu.push_back(
                *std::max_element(playing.pullCpuSeconds.begin(), playing.pullCpuSeconds.end()));
            overruns.push_back(over(playing));
            idleOverruns.push_back(over(quiet));
            LoopBank ready(fixtures.renderedLoopDirectory(), 1.5, StretchTiming::Ahead,
                static_cast<unsigned>(periodFrames));
            ready.waitForCopy(0);
            auto copying = runPaced(ready, periodFrames, seconds, [&](std::size_t) {
                if (!ready.model().firstPlayingIndex())
                    ready.model().playLoop(0);
            });
            readyOverruns.push_back(over(copying));
        }
        auto label = "period " + std::to_string(periodFrames) + ", one loop at 1.5x, median of 5 runs of "
            + std::to_string(static_cast<int>(seconds)) + " s";
        findings.push_back({ "13 callback", label + ": longest pull", { median(worst) * 1000, "ms" },
            "period", Measurement { period * 1000, "ms" }, median(worst) / period, "under 25% of the period",
            median(worst) < 0.25 * period });
        findings.push_back(
            { "13 callback", label + ": most CPU time of the process, every thread, during one pull",
                { median(worstCpu) * 1000, "ms" }, "period", Measurement { period * 1000, "ms" },
                median(worstCpu) / period, "", std::nullopt });
        findings.push_back({ "13 callback", label + ", tempo moved every second: pulls over their period",
            { median(overruns), "pulls" }, "nothing playing", Measurement { median(idleOverruns), "pulls" },
            std::nullopt, "no more than with nothing playing", median(overruns) <= median(idleOverruns) });
        findings.push_back({ "13 callback",
            "period " + std::to_string(periodFrames)
                + ", one loop ready at 1.5x (stretched whole), tempo at rest, median of 5 runs of "
                + std::to_string(static_cast<int>(seconds)) + " s: pulls over their period",
            { median(readyOverruns), "pulls" }, "nothing playing",
            Measurement { median(idleOverruns), "pulls" }, std::nullopt, "no more than with nothing playing",
            median(readyOverruns) <= median(idleOverruns) });
    }
    return findings;
}

// A 1 kHz tone at `from`, pulled at 256 frames; the rate set to `to` half a second in: how long until
// the move is heard, from how long the play lasts, and the largest step between frames around the
// move, against the tone's own.
struct RateMove {
    double heardAfterFrames = 0;
    double largestStep = 0;
    double ownStep = 0;
};

RateMove moveRate(const Fixtures& fixtures, double from, double to)
{
    constexpr std::size_t periodFrames = 256;
    LoopBank bank(fixtures.toneLoops(), from, StretchTiming::Ahead, static_cast<unsigned>(periodFrames));
    bank.waitForHeads();
    auto movedAt = static_cast<std::size_t>(0.5 * sampleRate / periodFrames);
    // Until the play has ended, however late the move is heard.
    double seconds = 0.5 + (toneSeconds - 0.5 * from) / std::min(from, to) + 0.3;
    auto run = runPaced(bank, periodFrames, seconds, [&](std::size_t period) {
        if (period == 0)
            bank.model().playLoop(0);
        if (period == movedAt)
            bank.setRate(to);
    });
    RateMove move;
    move.ownStep = 0.5 * 2 * std::sin(std::numbers::pi * 1000 / sampleRate);
    auto start = firstHit(run.left, 1e-3f);
    // Around the move only: the tone's own end is a step of its own.
    auto movedFrame = movedAt * periodFrames;
    auto until = std::min(run.left.size(), movedFrame + static_cast<std::size_t>(0.3 * sampleRate));
    for (std::size_t frame = movedFrame - periodFrames; frame < until; ++frame)
        move.largestStep = std::max(
            move.largestStep, static_cast<double>(std::fabs(run.left[frame] - run.left[frame - 1])));
    // The input consumed is not seen in the output of a pitch-keeping stretcher, but the loop's end is:
    // with the move heard after `d` frames, the play lasts from + d + the rest at the new rate.
    auto end = run.left.size();
    while (end > 0 && std::fabs(run.left[end - 1]) < 1e-4f)
        --end;
    double moved = static_cast<double>(movedAt * periodFrames - start);
    double loopFrames = toneSeconds * sampleRate;
    double played = static_cast<double>(end - start);
    // played = moved + d + (loopFrames - moved * from - d * from) / to, solved for d.
    move.heardAfterFrames = (played - moved - (loopFrames - moved * from) / to) / (1 - from / to);
    return move;
}

std::vector<Finding> measureRateMoves(const Fixtures& fixtures)
{
    std::vector<Finding> findings;
    struct Case {
        double from;
        double to;
    };
    for (auto [from, to] : { Case { 1.0, 1.5 }, Case { 1.5, 1.0 }, Case { 1.25, 2.0 } }) {
        std::vector<double> heard;
        std::vector<double> steps;
        double ownStep = 0;
        for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
            auto move = moveRate(fixtures, from, to);
            heard.push_back(move.heardAfterFrames / sampleRate * 1000);
            steps.push_back(move.largestStep);
            ownStep = move.ownStep;
        }
        auto label = "tempo " + rateText(from) + " to " + rateText(to) + " at 256 frames, median of 5";
        findings.push_back({ "14 tempo move", label + ": heard after", { median(heard), "ms" }, "",
            std::nullopt, std::nullopt, "within 20 ms", median(heard) <= 20 });
        findings.push_back({ "14 tempo move", label + ": largest sample step, 1 kHz tone",
            { median(steps), "" }, "the tone's own step", Measurement { ownStep, "" },
            median(steps) / ownStep, "at most 1.5x its own", median(steps) <= 1.5 * ownStep });
    }
    return findings;
}

// The peak of the first hit of the tap loop, stretched and not, as the loop engine starts them.
std::vector<Finding> measureFirstHitLevel(const Fixtures& fixtures)
{
    auto firstPeak = [&](double rate) {
        LoopBank bank(fixtures.tapLoop(), rate, StretchTiming::InCycle);
        bank.waitForHeads();
        std::vector<float> left(8192);
        std::vector<float> right(8192);
        bank.model().playLoop(0);
        bank.pull(left.data(), right.data(), left.size());
        float peak = 0;
        for (float sample : left)
            peak = std::max(peak, std::fabs(sample));
        return static_cast<double>(peak);
    };
    std::vector<Finding> findings;
    auto plain = firstPeak(1.0);
    for (double rate : { 0.5, 0.75, 1.5, 2.0 }) {
        auto decibels = 20 * std::log10(firstPeak(rate) / plain);
        findings.push_back({ "15 first hit", "rate " + rateText(rate) + ": peak of the first hit",
            { decibels, "dB" }, "rate 1.0x", Measurement { 0, "dB" }, std::nullopt, "within 1 dB",
            std::fabs(decibels) <= 1 });
    }
    return findings;
}

} // namespace

std::vector<Finding> measurePlaying(const Fixtures& fixtures)
{
    std::vector<Finding> findings;
    for (auto* figure :
        { &measureSilentPeriods, &measureCallbacks, &measureRateMoves, &measureFirstHitLevel }) {
        auto found = figure(fixtures);
        findings.insert(findings.end(), found.begin(), found.end());
    }
    return findings;
}

} // namespace tilebeat
