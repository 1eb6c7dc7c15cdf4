#include "bench/Figures.h"
#include "bench/Hits.h"
#include "bench/LoopBank.h"
#include "bench/Measure.h"
#include "bench/PacedRecorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tilebeat {

namespace {

constexpr std::array<std::size_t, 4> periods { 64, 128, 256, 1024 };
constexpr std::array<double, 6> rates { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };
// Taps spread evenly over the phase of a period, so that one lands just before a period starts; the
// verdict is the median of the repetitions' worst taps.
constexpr std::size_t taps = 12;
constexpr std::size_t repetitions = 5;
// How long each tap lets the loop sound, and the quiet after its stop.
constexpr double heardSeconds = 0.05;
constexpr double quietSeconds = 0.03;
// A stretched hit counts as in place within this many frames, the tolerance of a stretched play's length.
constexpr double alignmentTolerance = 64;

struct TapCase {
    std::size_t periodFrames = 0;
    double rate = 1;
    // The worst tap of each repetition.
    std::vector<double> worstLatencies;
    // Where the loop's first hit came out, against where it belongs, with the play taken at a period's start.
    double hitOffset = 0;
    // At the recorded tempo: the first frames played are the loop's own, bit for bit.
    bool exactStart = false;
    double worstCallFrames = 0;
};

// The play is taken at the start of the next period: with the offline output that is the next pull.
void measureStart(LoopBank& bank, TapCase& tapCase, double expectedHit, float threshold)
{
    const auto& loop = bank.decoded(0);
    auto frames = static_cast<std::size_t>(std::ceil((expectedHit + 8192) / tapCase.periodFrames))
        * tapCase.periodFrames;
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    bank.model().playLoop(0);
    for (std::size_t frame = 0; frame < frames; frame += tapCase.periodFrames)
        bank.pull(left.data() + frame, right.data() + frame, tapCase.periodFrames);

    tapCase.hitOffset = static_cast<double>(firstHit(left, threshold)) - expectedHit;
    auto compared = std::min(frames, loop.frameCount());
    tapCase.exactStart
        = std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(compared), loop.left.begin())
        && std::equal(
            right.begin(), right.begin() + static_cast<std::ptrdiff_t>(compared), loop.right.begin());

    // The stop fades out within one period.
    bank.model().stopAllLoops();
    bank.pull(left.data(), right.data(), tapCase.periodFrames);
}

// Taps at the real-time pace: from each call of playLoop to the loop's first frame in the stream.
void measureLatency(LoopBank& bank, TapCase& tapCase, double expectedHit, float threshold)
{
    auto period = static_cast<double>(tapCase.periodFrames);
    PacedRecorder recorder(
        bank, tapCase.periodFrames, static_cast<double>(taps) * (heardSeconds + quietSeconds + 0.05) + 1);
    std::vector<double> callFrames;
    for (std::size_t tap = 0; tap < taps; ++tap) {
        // Two periods ahead, so that the tap lands at its phase even when the recorder has just started.
        auto nextPeriod = std::floor(std::max(0.0, recorder.frameAt(wallSeconds())) / period) + 2;
        auto phase = (static_cast<double>(tap) + 0.5) / taps * period;
        sleepUntil(recorder.timeOf(nextPeriod * period + phase));
        double called = wallSeconds();
        bank.model().playLoop(0);
        tapCase.worstCallFrames
            = std::max(tapCase.worstCallFrames, (wallSeconds() - called) * PacedRecorder::sampleRate);
        callFrames.push_back(recorder.frameAt(called));
        sleepUntil(called + heardSeconds);
        bank.model().stopAllLoops();
        sleepUntil(called + heardSeconds + quietSeconds);
    }
    recorder.stop();

    double worst = 0;
    for (double callFrame : callFrames) {
        auto hit = firstHit(recorder.left(), threshold, static_cast<std::size_t>(callFrame));
        double latency = hit < recorder.left().size() ? static_cast<double>(hit) - callFrame - expectedHit
                                                      : std::numeric_limits<double>::infinity();
        worst = std::max(worst, latency);
    }
    tapCase.worstLatencies.push_back(worst);
}

TapCase measureCase(const Fixtures& fixtures, std::size_t periodFrames, double rate)
{
    TapCase tapCase { periodFrames, rate, {} };
    // Pulled as fast as it renders, for where the hit comes out.
    LoopBank offline(fixtures.tapLoop(), rate, StretchTiming::InCycle);
    offline.waitForHeads();
    const auto& loop = offline.decoded(0);
    auto threshold = hitThreshold(loop);
    double expectedHit = static_cast<double>(firstHit(loop.left, threshold)) / rate;
    measureStart(offline, tapCase, expectedHit, threshold);
    // At the pace of a sound card, as the application plays, for the latency: from the call to the
    // hit, less where the hit lies in the frames the play reads (a loop stretched whole with the offline
    // engine has its hit a few frames from the loop's own over the rate).
    for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
        LoopBank bank(fixtures.tapLoop(), rate, StretchTiming::Ahead);
        bank.waitForHeads();
        auto playedHit = static_cast<double>(firstHit(bank.framesPlayedAtRest(0), threshold));
        measureLatency(bank, tapCase, playedHit, threshold);
    }
    return tapCase;
}

} // namespace

std::vector<Finding> measureTapLatency(const Fixtures& fixtures)
{
    std::vector<TapCase> cases;
    for (auto periodFrames : periods) {
        for (auto rate : rates)
            cases.push_back(measureCase(fixtures, periodFrames, rate));
    }

    std::vector<Finding> findings;
    for (auto& tapCase : cases) {
        auto period = static_cast<double>(tapCase.periodFrames);
        auto worst = median(tapCase.worstLatencies);
        auto worstOfAll = *std::max_element(tapCase.worstLatencies.begin(), tapCase.worstLatencies.end());
        findings.push_back({ "2 tap latency",
            "period " + std::to_string(tapCase.periodFrames) + ", rate " + rateText(tapCase.rate)
                + ", median of " + std::to_string(repetitions) + " worsts of " + std::to_string(taps)
                + " taps (worst of all " + std::to_string(static_cast<long>(worstOfAll)) + ")",
            { worst, "frames" }, "period", Measurement { period, "frames" }, worst / period,
            "within one period", worst <= period });
    }
    for (auto rate : rates) {
        double offset = 0;
        double callFrames = 0;
        bool exactStart = true;
        for (auto& tapCase : cases) {
            if (tapCase.rate != rate)
                continue;
            offset = std::abs(tapCase.hitOffset) > std::abs(offset) ? tapCase.hitOffset : offset;
            callFrames = std::max(callFrames, tapCase.worstCallFrames);
            exactStart = exactStart && tapCase.exactStart;
        }
        if (rate == 1.0) {
            findings.push_back({ "2 first frame",
                "rate 1.0x: first hit against the loop's, first frames compared", { offset, "frames" }, "",
                std::nullopt, std::nullopt, "the loop's own frames, bit-exact", exactStart && offset == 0 });
        } else {
            findings.push_back(
                { "2 first frame", "rate " + rateText(rate) + ": first hit against the loop's / rate",
                    { offset, "frames" }, "", std::nullopt, std::nullopt,
                    "within " + std::to_string(static_cast<int>(alignmentTolerance)) + " frames",
                    std::abs(offset) <= alignmentTolerance });
        }
        findings.push_back(
            { "2 tap latency", "rate " + rateText(rate) + ": longest playLoop call (main thread)",
                { callFrames, "frames" }, "", std::nullopt, std::nullopt, "", std::nullopt });
    }
    return findings;
}

} // namespace tilebeat
