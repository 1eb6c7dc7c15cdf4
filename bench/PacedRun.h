#pragma once

#include "bench/LoopBank.h"
#include "bench/Measure.h"
#include "bench/RealTimeThread.h"

#include <vector>

namespace tilebeat {

struct PacedRun {
    std::vector<float> left;
    std::vector<double> pullSeconds;
    std::vector<double> pullCpuSeconds;
};

// Pulls the bank at the pace of a sound card on the calling thread, for `seconds`, calling `between`
// before each period with the period's number; keeps the frames and each pull's duration.
template<typename Between>
PacedRun runPaced(LoopBank& bank, std::size_t periodFrames, double seconds, Between between)
{
    constexpr double sampleRate = 44100;
    auto periods = static_cast<std::size_t>(seconds * sampleRate / static_cast<double>(periodFrames));
    PacedRun run { std::vector<float>(periods * periodFrames), {}, {} };
    std::vector<float> right(periodFrames);
    RealTimeThread realTime;
    double start = wallSeconds() + 0.02;
    for (std::size_t period = 0; period < periods; ++period) {
        sleepUntil(start + static_cast<double>(period * periodFrames) / sampleRate);
        between(period);
        double before = wallSeconds();
        double cpuBefore = processCpuSeconds();
        bank.pull(run.left.data() + period * periodFrames, right.data(), periodFrames);
        run.pullCpuSeconds.push_back(processCpuSeconds() - cpuBefore);
        run.pullSeconds.push_back(wallSeconds() - before);
    }
    return run;
}

} // namespace tilebeat
