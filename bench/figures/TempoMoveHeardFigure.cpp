// When a tempo move is heard, from the request: the first frame of a play that is no longer what the play
// at the old rate sounds, found frame by frame.

#include "bench/Figures.h"
#include "bench/LoopBank.h"
#include "bench/Measure.h"
#include "bench/PacedRecorder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tilebeat {

namespace {

constexpr std::size_t periodFrames = 256;
// Moves spread evenly over the phase of a period.
constexpr std::size_t moves = 12;
constexpr double tapToMoveSeconds = 0.3;
// Recorded after the move: the move is heard within a few periods.
constexpr double heardSeconds = 0.1;

// One play of the tap loop at `from`, its tempo moved to `to` a while in, at `phase` frames into a period:
// frames from the tap to the play's first frame, and from the move to the first frame that differs from
// the play at `from` (the loop's own frames at 1.0x, else its whole play stretched ahead), where the fade to
// the new rate begins. Both are infinite when the play is not found.
struct Heard {
    double tap = std::numeric_limits<double>::infinity();
    double move = std::numeric_limits<double>::infinity();
};

Heard hearMove(LoopBank& bank, double from, double to, double phase)
{
    bank.setRate(from);
    if (from != 1.0)
        bank.waitForCopy(0);
    // Copied: a copy at a rate left behind goes once the tempo rests elsewhere.
    auto played = bank.framesPlayedAtRest(0);
    auto period = static_cast<double>(periodFrames);
    PacedRecorder recorder(bank, periodFrames, tapToMoveSeconds + heardSeconds + 0.1);

    // Two periods ahead, so that a call lands at its phase even when the recorder has just started.
    auto periodAfter
        = [&](double seconds) { return std::floor(std::max(0.0, recorder.frameAt(seconds)) / period) + 2; };
    sleepUntil(recorder.timeOf(periodAfter(wallSeconds()) * period + period / 2));
    double tapped = wallSeconds();
    bank.model().playLoop(0);
    sleepUntil(recorder.timeOf(periodAfter(tapped + tapToMoveSeconds) * period + phase));
    double moved = wallSeconds();
    bank.setRate(to);
    sleepUntil(moved + heardSeconds);
    recorder.stop();
    bank.model().stopAllLoops();

    const auto& left = recorder.left();
    auto tapFrame = static_cast<std::size_t>(recorder.frameAt(tapped));
    auto sounding = std::find_if(left.begin() + static_cast<std::ptrdiff_t>(tapFrame), left.end(),
        [](float sample) { return sample != 0.0f; });
    auto ownStart = std::find_if(played.begin(), played.end(), [](float sample) { return sample != 0.0f; });
    if (sounding == left.end() || ownStart == played.end()
        || sounding - left.begin() < ownStart - played.begin())
        return {};
    auto start = static_cast<std::size_t>((sounding - left.begin()) - (ownStart - played.begin()));
    auto length = std::min(left.size() - start, played.size());
    auto differs = std::mismatch(left.begin() + static_cast<std::ptrdiff_t>(start),
        left.begin() + static_cast<std::ptrdiff_t>(start + length), played.begin());
    auto heardFrame = static_cast<double>(differs.first - left.begin());
    auto moveFrame = recorder.frameAt(moved);
    // A play that is not the one at `from` before the move is some other play.
    if (differs.first == left.begin() + static_cast<std::ptrdiff_t>(start + length) || heardFrame < moveFrame)
        return {};
    return { static_cast<double>(start) - recorder.frameAt(tapped), heardFrame - moveFrame };
}

} // namespace

std::vector<Finding> measureTempoMoveHeard(const Fixtures& fixtures)
{
    struct Move {
        double from;
        double to;
    };
    constexpr double goalSeconds = periodFrames / PacedRecorder::sampleRate + 0.006;
    std::vector<Finding> findings;
    for (auto [from, to] : { Move { 1.0, 1.5 }, Move { 1.5, 1.0 }, Move { 1.25, 2.0 } }) {
        LoopBank bank(fixtures.tapLoop(), from, StretchTiming::Ahead, periodFrames);
        std::vector<double> heard;
        std::vector<double> taps;
        for (std::size_t move = 0; move < moves; ++move) {
            auto phase = (static_cast<double>(move) + 0.5) / moves * periodFrames;
            auto [tap, moved] = hearMove(bank, from, to, phase);
            taps.push_back(tap / PacedRecorder::sampleRate * 1000);
            heard.push_back(moved / PacedRecorder::sampleRate * 1000);
        }
        auto heardMs = median(heard);
        findings.push_back({ "23 tempo moves",
            "tempo move " + rateText(from) + " to " + rateText(to)
                + " heard, from the request to the first frame unlike the play at " + rateText(from)
                + ", period 256: median of " + std::to_string(moves),
            { heardMs, "ms" }, "the same plays' taps, from the call to the first frame",
            Measurement { median(taps), "ms" }, heardMs / (goalSeconds * 1000), "within 1 period + 6 ms",
            heardMs <= goalSeconds * 1000 });
    }
    return findings;
}

} // namespace tilebeat
