#include "bench/Figures.h"
#include "bench/LoopBank.h"
#include "bench/Measure.h"

#include <array>
#include <stdexcept>

namespace tilebeat {

namespace {

constexpr std::array<double, 4> rates { 0.5, 1.0, 1.5, 2.0 };
// Plays of the loop per run; the stretcher tool gets the loop this many times over in one file.
constexpr std::size_t plays = 8;
constexpr std::size_t runs = 5;
constexpr double sampleRate = 44100;

// CPU seconds the process spends, every thread of it, while the audio thread renders, per second of
// audio, with the stretching done in the pull. Before each play the tempo moves by a hair to a rate not played before, so that the play is
// stretched as it sounds, as after a move of the tempo, rather than copied from a loop stretched ahead
// once the tempo rested.
double engineCost(LoopBank& bank, double rate)
{
    std::vector<float> left(GraphEngine::preferredPeriodFrames);
    std::vector<float> right(GraphEngine::preferredPeriodFrames);
    double cpuSeconds = 0;
    for (std::size_t play = 0; play < plays; ++play) {
        if (rate != 1.0)
            bank.setRate(rate * (1 + 1e-4 * static_cast<double>(play + 1)));
        bank.model().playLoop(0);
        while (bank.model().firstPlayingIndex()) {
            double before = processCpuSeconds();
            bank.pull(left.data(), right.data(), left.size());
            cpuSeconds += processCpuSeconds() - before;
        }
    }
    return cpuSeconds / (static_cast<double>(plays * bank.decoded(0).frameCount()) / rate / sampleRate);
}

// The same stretcher engine and options as the library's, run by the command-line tool on the same audio.
double stretcherToolCost(
    const Fixtures& fixtures, double rate, double loopFrames, const std::filesystem::path& log)
{
    auto run = runProgram(
        { "rubberband", "-q", "--realtime", "--fine", "--window-short", "--tempo", std::to_string(rate),
            fixtures.renderedLoopWav(plays).string(), (fixtures.scratch() / "stretched.wav").string() },
        log);
    if (run.exitStatus != 0)
        throw std::runtime_error("rubberband failed; see " + log.string());
    return run.cpuSeconds / (plays * loopFrames / rate / sampleRate);
}

} // namespace

std::vector<Finding> measureRenderCost(const Fixtures& fixtures, const std::filesystem::path& log)
{
    std::vector<Finding> findings;
    for (auto rate : rates) {
        LoopBank bank(fixtures.renderedLoopDirectory(), rate, StretchTiming::InCycle);
        auto loopFrames = static_cast<double>(bank.decoded(0).frameCount());
        std::vector<double> engine;
        std::vector<double> tool;
        for (std::size_t run = 0; run < runs; ++run) {
            engine.push_back(engineCost(bank, rate));
            tool.push_back(stretcherToolCost(fixtures, rate, loopFrames, log));
        }
        auto cost = median(engine) * 100;
        auto toolCost = median(tool) * 100;
        auto ratio = cost / toolCost;
        bool recordedTempo = rate == 1.0;
        findings.push_back(
            { "3 render cost", "rate " + rateText(rate) + ", per second of audio", { cost, "% of a core" },
                "rubberband -R -3 --window-short", Measurement { toolCost, "% of a core" }, ratio,
                recordedTempo ? "under 1% of a core" : "within 1.2x of rubberband",
                recordedTempo ? cost < 1 : ratio <= 1.2 });
    }
    return findings;
}

} // namespace tilebeat
