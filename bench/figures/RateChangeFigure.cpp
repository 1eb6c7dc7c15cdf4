/*
 * Measures how long one 256-frame period takes to render when the playback rate jumps before each
 * pull, set against the time that period lasts. `timePeriods` builds a bank of its own for each
 * run and times its pulls, either through `runPaced` or in a loop of its own. `measureRateChanges`
 * makes three such runs one after another and boils their times down to findings, of which only
 * the worst wall time with changing rates carries a verdict.
 */
#include "bench/Figures.h"
#include "bench/LoopBank.h"
#include "bench/Measure.h"
#include "bench/PacedRun.h"

#include <algorithm>
#include <cstdint>

namespace tilebeat {

namespace {

constexpr std::size_t periodFrames = 256;
constexpr double sampleRate = 44100;
constexpr double renderedSeconds = 30;
constexpr double steadyRate = 1.5;
constexpr double lowestRate = 0.5;
constexpr double highestRate = 2.0;

// Rates spread over the range in an order of their own, the same on every run.
class RateSequence {
public:
    // The state wraps modulo 2^32, and its upper 24 bits become a fraction from 0 up to but not
    // including 1, so the rate stays at or above 0.5 and below 2.0. From the first state of 1 the
    // fraction is about 0.236 and the rate about 0.855.
    double next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return lowestRate + (highestRate - lowestRate) * static_cast<double>(m_state >> 8) / (1u << 24);
    }

private:
    std::uint32_t m_state = 1;
};

enum class RateChanges {
    EveryPeriod,
    None,
};

struct PeriodTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
};

// The loop plays over and over, one period at a time, for `renderedSeconds` of audio. Ahead, as a sound
// card's output does: the pulls keep its pace, and the worker stretches ahead of them. In the cycle, as
// `render` does: the pulls follow one another, and stretch.
PeriodTimes timePeriods(const Fixtures& fixtures, StretchTiming timing, RateChanges changes)
{
    LoopBank bank(fixtures.renderedLoopDirectory(), steadyRate, timing, periodFrames);
    RateSequence rates;
    auto between = [&](std::size_t) {
        // A loop that has played out is started again before the pull, so that the periods measure
        // playing and not silence.
        if (!bank.model().firstPlayingIndex())
            bank.model().playLoop(0);
        if (changes == RateChanges::EveryPeriod)
            bank.setRate(rates.next());
    };
    if (timing == StretchTiming::Ahead) {
        auto run = runPaced(bank, periodFrames, renderedSeconds, between);
        return { run.pullSeconds, run.pullCpuSeconds };
    }
    std::vector<float> left(periodFrames);
    std::vector<float> right(periodFrames);
    PeriodTimes times;
    // The count is cut to whole periods: 30 * 44100 / 256 is 5167.97, so 5167 pulls.
    for (auto periods = static_cast<std::size_t>(renderedSeconds * sampleRate / periodFrames); periods > 0;
         --periods) {
        // Called before the clocks are read, so the cost of the `setRate` call itself stays out of
        // the times.
        between(periods);
        double wallBefore = wallSeconds();
        double cpuBefore = processCpuSeconds();
        bank.pull(left.data(), right.data(), periodFrames);
        times.cpu.push_back(processCpuSeconds() - cpuBefore);
        times.wall.push_back(wallSeconds() - wallBefore);
    }
    return times;
}

double worst(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

// Takes its own copy to sort, and needs at least one value. The index is rounded down: of 5167
// values, 0.99 picks index 5114, with 52 values above it.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace

std::vector<Finding> measureRateChanges(const Fixtures& fixtures)
{
    auto changing = timePeriods(fixtures, StretchTiming::Ahead, RateChanges::EveryPeriod);
    auto steady = timePeriods(fixtures, StretchTiming::Ahead, RateChanges::None);
    auto inTheCycle = timePeriods(fixtures, StretchTiming::InCycle, RateChanges::EveryPeriod);

    // 256 / 44100 is about 5.8 ms, so the goal of half a period allows about 2.9 ms.
    double budget = periodFrames / sampleRate;
    Measurement period { budget * 1000, "ms" };
    auto finding = [&](std::string label, double seconds, std::string goal, std::optional<bool> met) {
        return Finding { "4 rate changes", std::move(label), { seconds * 1000, "ms" }, "period", period,
            seconds / budget, std::move(goal), met };
    };
    auto periodText = std::to_string(periodFrames) + "-frame period";
    auto worstChanging = worst(changing.wall);
    return {
        finding("worst " + periodText + ", rate changed every period", worstChanging,
            "under 0.5 of the period", worstChanging / budget < 0.5),
        finding("99th percentile " + periodText + ", rate changed every period",
            percentile(changing.wall, 0.99), "", std::nullopt),
        finding("most CPU time of the process, every thread, during a " + periodText + ", rate changed every period", worst(changing.cpu), "",
            std::nullopt),
        finding("worst " + periodText + ", rate steady at " + rateText(steadyRate), worst(steady.wall), "",
            std::nullopt),
        finding("worst " + periodText + ", rate changed every period, stretched in the pull as render does",
            worst(inTheCycle.wall), "", std::nullopt),
    };
}

} // namespace tilebeat
