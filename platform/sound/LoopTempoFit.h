#pragma once

#include "platform/sound/LoopTempo.h"

#include <optional>
#include <span>

namespace tilebeat {

// Fitting a tempo to a loop's length, so that whole beats fill the loop and its repeats stay on the beat.

// A tempo that a tag or a name gives, as whole beats of a loop of `seconds`: the nearest whole number of
// beats, at the tempo that makes them fill the loop exactly. None when that tempo is more than 2% off the
// one given, as the tempo then belongs to another cut of the loop (or the tag is wrong).
std::optional<LoopTempo> tempoInWholeBeats(double bpm, double seconds, TempoSource);

// The tempo of a loop of `seconds` as whole 4/4 bars, checked against its onsets (in seconds from its
// start): of the bar counts whose tempo lies between 40 and 320 BPM, the one whose beats the onsets fall on
// best, weighed by how plausible its tempo is (80 to 160 BPM most, less the further outside), with the
// source Detected. With too few onsets, or onsets that fit no plausible grid, the most plausible tempo alone,
// nearest to 120 BPM among equals, with the source Length: a loop of 2 s is one bar at 120 BPM, one of 4 s
// two.
LoopTempo tempoInWholeBars(double seconds, std::span<const double> onsetSeconds);

} // namespace tilebeat
