#include "platform/sound/LoopTempoFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tilebeat {

namespace {

constexpr int beatsPerBar = 4;
constexpr double slowestTempo = 40;
constexpr double fastestTempo = 320;
// Onsets a beat's grid has to account for before they say more than the length does.
constexpr std::size_t fewestOnsets = 4;
// How well the onsets must fit the chosen grid (see onsetFit), weighed by its plausibility, to count as
// detected: a loop whose onsets all fall between the beats of every plausible grid is left to its length.
constexpr double weakestScore = 0.5;

double tempoOfBeats(int beats, double seconds)
{
    return beats * 60.0 / seconds;
}

// 1 from 80 to 160 BPM; outside, less along a bell curve of the distance in octaves, a quarter of an
// octave wide: about 0.6 at 67 or 192 BPM, 0.25 at 60 or 213, 0.06 at 53 or 240.
double plausibility(double bpm)
{
    double octavesOutside = std::max({ std::log2(80 / bpm), std::log2(bpm / 160), 0.0 });
    return std::exp(-octavesOutside * octavesOutside / (2 * 0.25 * 0.25));
}

// Whether an onset falls on a grid of `period` from the loop's start: within 35 ms, as a detector's
// onsets come a few milliseconds off, and within a quarter of a fast grid's period.
bool onGrid(double onset, double period)
{
    return std::abs(onset - std::round(onset / period) * period) <= std::min(0.035, period / 4);
}

// How well onsets fall on a beat grid of `beats` over `seconds`, from 0 to 1: the harmonic mean of the
// share of onsets on the grid's sixteenth notes and the share of beats with an onset. A grid of the wrong
// bar count misses onsets or leaves beats empty; a grid twice too fast (or too slow) may fit as well as
// the right one, and plausibility tells them apart.
double onsetFit(int beats, double seconds, std::span<const double> onsets)
{
    double period = seconds / beats;
    std::vector<bool> beatHeard(static_cast<std::size_t>(beats), false);
    std::size_t onSixteenths = 0;
    for (double onset : onsets) {
        if (onGrid(onset, period / 4))
            ++onSixteenths;
        if (onGrid(onset, period)) {
            // The beat after the last is the loop's first, played again.
            auto beat = std::llround(onset / period) % beats;
            beatHeard[static_cast<std::size_t>(beat < 0 ? beat + beats : beat)] = true;
        }
    }
    double precision = static_cast<double>(onSixteenths) / static_cast<double>(onsets.size());
    double recall = static_cast<double>(std::count(beatHeard.begin(), beatHeard.end(), true)) / beats;
    return precision + recall == 0 ? 0 : 2 * precision * recall / (precision + recall);
}

struct Candidate {
    int bars;
    double score;
};

// The best by score, then the nearest to 120 BPM: the tempo in the middle of the plausible ones.
bool better(const Candidate& one, const Candidate& other, double seconds)
{
    if (std::abs(one.score - other.score) > 1e-9)
        return one.score > other.score;
    auto distance
        = [&](int bars) { return std::abs(std::log2(tempoOfBeats(bars * beatsPerBar, seconds) / 120)); };
    return distance(one.bars) < distance(other.bars);
}

} // namespace

std::optional<LoopTempo> tempoInWholeBeats(double bpm, double seconds, TempoSource source)
{
    if (!(bpm > 0) || !(seconds > 0))
        return std::nullopt;
    auto beats = std::max(1.0, std::round(seconds * bpm / 60));
    if (beats > 1e6)
        return std::nullopt;
    LoopTempo tempo { tempoOfBeats(static_cast<int>(beats), seconds), static_cast<int>(beats), source };
    if (std::abs(tempo.bpm / bpm - 1) > 0.02)
        return std::nullopt;
    return tempo;
}

LoopTempo tempoInWholeBars(double seconds, std::span<const double> onsetSeconds)
{
    if (!(seconds > 0))
        return { 0, 0, TempoSource::Length };
    bool listening = onsetSeconds.size() >= fewestOnsets;
    // A loop shorter than a bar at the fastest tempo is still one bar.
    int fewestBars = std::max(1, static_cast<int>(std::ceil(slowestTempo * seconds / 60 / beatsPerBar)));
    int mostBars
        = std::max(fewestBars, static_cast<int>(std::floor(fastestTempo * seconds / 60 / beatsPerBar)));
    std::optional<Candidate> heard;
    std::optional<Candidate> measured;
    for (int bars = fewestBars; bars <= mostBars; ++bars) {
        double bpm = tempoOfBeats(bars * beatsPerBar, seconds);
        Candidate fromLength { bars, plausibility(bpm) };
        if (!measured || better(fromLength, *measured, seconds))
            measured = fromLength;
        if (listening) {
            Candidate fromOnsets { bars,
                onsetFit(bars * beatsPerBar, seconds, onsetSeconds) * plausibility(bpm) };
            if (!heard || better(fromOnsets, *heard, seconds))
                heard = fromOnsets;
        }
    }
    auto [bars, source] = heard && heard->score >= weakestScore
        ? std::pair { heard->bars, TempoSource::Detected }
        : std::pair { measured->bars, TempoSource::Length };
    return { tempoOfBeats(bars * beatsPerBar, seconds), bars * beatsPerBar, source };
}

} // namespace tilebeat
