// Loops that repeat: where the hundredth repeat of a marked loop starts against its grid frame, and how
// steep the joins between repeats are against the loop's own sound, at the recorded tempo and stretched.

#include "bench/Figures.h"
#include "bench/Measure.h"
#include "platform/audio/engine/FilePlayer.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopRepeats.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

constexpr std::size_t repeats = 100;
constexpr std::size_t repetitions = 5;
constexpr std::size_t periodFrames = 1024;

// A stretched play starts from its stream right after a tempo move; once the tempo has rested, from the
// whole play stretched ahead, which holds its first time through.
enum class Start {
    Moved,
    Rested,
};

// The first `frames` frames of one play of `loop` at `rate`, repeating or not, pulled as `render` pulls.
std::vector<float> play(
    const std::filesystem::path& loop, double rate, Start start, Repetition repetition, std::size_t frames)
{
    OfflineGraph graph(loop, periodFrames);
    graph.player->setRepetition(repetition);
    graph.timePitch->setRate(rate);
    if (start == Start::Rested && rate != 1.0) {
        auto& voice = static_cast<FilePlayer&>(*graph.player).voice();
        (void)eventually(
            [&] { return voice.copy() && voice.copy()->rate == rate; }, std::chrono::seconds(20));
    }
    graph.player->play(0, 0);
    Rendered heard;
    while (heard.frameCount() < frames)
        heard.append(graph.pull(periodFrames));
    return heard.left;
}

std::size_t framesOfRepeats(std::size_t count, std::size_t loopFrames, double rate)
{
    return gridFrame(count, loopFrames, rate) + 2 * periodFrames;
}

// Where repeat `repeat`'s click begins, from where it belongs: its grid frame plus the click's own place.
double fromGrid(const std::vector<std::size_t>& onsets, std::size_t repeat, double rate)
{
    return static_cast<double>(onsets[repeat])
        - (static_cast<double>(gridFrame(repeat, markedLoopFrames, rate)) + markerFrame / rate);
}

std::vector<Finding> measureDrift(const Fixtures& fixtures)
{
    auto loop = fixtures.scratch() / "marked.wav";
    auto longLoop = fixtures.scratch() / "marked-written-out.wav";
    writeSoundFile(loop, markedLoop(), SoundFormat::WavFloat);
    writeSoundFile(longLoop, writtenOut(markedLoop(), repeats + 2), SoundFormat::WavFloat);
    std::vector<Finding> findings;

    // At 1.0 every click lies exactly as far from its grid frame as the first repeat's.
    std::vector<double> exact;
    for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
        auto heard = play(
            loop, 1.0, Start::Moved, Repetition::On, framesOfRepeats(repeats + 1, markedLoopFrames, 1.0));
        auto onsets = markerOnsets(heard, 1.0, repeats + 1);
        exact.push_back(fromGrid(onsets, repeats, 1.0) - fromGrid(onsets, 0, 1.0));
    }
    findings.push_back({ "24 loop drift",
        "1.0x, the 100th repeat's click against its grid frame, less the first's, median of 5",
        { median(exact), "frames" }, "", std::nullopt, std::nullopt, "0 frames", median(exact) == 0 });

    // Stretched, a click lies within a hop of where it belongs, as the stretcher places it: the repeat's
    // is set against where the stretcher places the same click in one long play of the loop written out.
    constexpr double rate = 1.5;
    auto frames = framesOfRepeats(repeats + 1, markedLoopFrames, rate);
    std::vector<double> drifts;
    std::vector<double> placements;
    std::vector<double> restedWorst;
    std::vector<double> longWorst;
    for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
        auto longOnsets
            = markerOnsets(play(longLoop, rate, Start::Moved, Repetition::Off, frames), rate, repeats + 1);
        auto onsets = markerOnsets(play(loop, rate, Start::Moved, Repetition::On, frames), rate, repeats + 1);
        auto rested
            = markerOnsets(play(loop, rate, Start::Rested, Repetition::On, frames), rate, repeats + 1);
        drifts.push_back(static_cast<double>(onsets[repeats]) - static_cast<double>(longOnsets[repeats]));
        placements.push_back(fromGrid(longOnsets, repeats, rate));
        double worst = 0;
        double longPlayWorst = 0;
        for (std::size_t repeat = 1; repeat <= repeats; ++repeat) {
            worst = std::max(worst, std::abs(fromGrid(rested, repeat, rate)));
            longPlayWorst = std::max(longPlayWorst, std::abs(fromGrid(longOnsets, repeat, rate)));
        }
        restedWorst.push_back(worst);
        longWorst.push_back(longPlayWorst);
    }
    findings.push_back({ "24 loop drift",
        "1.5x from its stream, the 100th repeat's click against the same click in one long play, median of 5",
        { median(drifts), "frames" }, "that click against its grid frame",
        Measurement { median(placements), "frames" }, std::nullopt, "0 frames", median(drifts) == 0 });
    findings.push_back({ "24 loop drift",
        "1.5x rested (stretched whole, then its stream), the worst repeat's click of 100 against its grid "
        "frame, median of 5",
        { median(restedWorst), "frames" }, "the same in one long play",
        Measurement { median(longWorst), "frames" }, median(restedWorst) / median(longWorst), "",
        std::nullopt });
    return findings;
}

std::vector<Finding> measureJoins(const Fixtures& fixtures)
{
    auto sinePath = fixtures.scratch() / "sine.wav";
    writeSoundFile(sinePath, sineLoop(), SoundFormat::WavFloat);
    struct Case {
        const char* name;
        std::filesystem::path loop;
        double rate;
        Start start;
    };
    auto bundled = fixtures.bundledLoops().front();
    const Case cases[] = {
        { "1 kHz sine of whole cycles", sinePath, 1.0, Start::Moved },
        { "1 kHz sine of whole cycles", sinePath, 1.5, Start::Moved },
        { "1 kHz sine of whole cycles", sinePath, 1.5, Start::Rested },
        { "1 kHz sine of whole cycles", sinePath, 0.75, Start::Moved },
        { "the first bundled loop", bundled, 1.0, Start::Moved },
        { "the first bundled loop", bundled, 1.5, Start::Rested },
    };
    std::vector<Finding> findings;
    for (const auto& [name, loop, rate, start] : cases) {
        std::vector<double> atJoins;
        std::vector<double> elsewhere;
        std::size_t loopFrames = 0;
        for (std::size_t repetition = 0; repetition < repetitions; ++repetition) {
            if (loopFrames == 0) {
                OfflineGraph graph(loop, periodFrames);
                loopFrames = static_cast<FilePlayer&>(*graph.player).audio().frameCount();
            }
            auto heard = play(loop, rate, start, Repetition::On, framesOfRepeats(repeats, loopFrames, rate));
            auto steps = joinSteps(heard, loopFrames, rate);
            atJoins.push_back(steps.atJoins);
            elsewhere.push_back(steps.elsewhere);
        }
        auto label = std::string(name) + " at " + rateText(rate)
            + (rate == 1.0                   ? ""
                    : start == Start::Rested ? " rested"
                                             : " from its stream")
            + ", 100 repeats, median of 5";
        auto ratio = median(atJoins) / median(elsewhere);
        findings.push_back({ "25 loop joins", label + ": largest step at a join", { median(atJoins), "" },
            "largest step elsewhere", Measurement { median(elsewhere), "" }, ratio, "<= 1.0x",
            ratio <= 1.0 });
    }
    return findings;
}

} // namespace

std::vector<Finding> measureLoopRepeats(const Fixtures& fixtures)
{
    auto findings = measureDrift(fixtures);
    auto joins = measureJoins(fixtures);
    findings.insert(findings.end(), joins.begin(), joins.end());
    return findings;
}

} // namespace tilebeat
