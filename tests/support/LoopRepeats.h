#pragma once

// Loops made to be heard repeating, and what is measured of their repeats: where each repeat's marker
// sounds against its grid frame, and how steep the joins between repeats are.

#include "tests/support/TestAudio.h"

#include <cstddef>
#include <vector>

namespace tilebeat {

// Half a second and a frame at 44.1 kHz: at 1.5x a repeat lasts 14700.67 frames, so a play that rounded
// each repeat's length would drift by a third of a frame every time.
constexpr std::size_t markedLoopFrames = 44100 / 2 + 1;
// Silence, but for a click (a burst of a 2 kHz tone that dies away within 20 ms) this many frames in.
constexpr std::size_t markerFrame = 3000;
Signal markedLoop();
// 500 whole cycles of a 1 kHz sine at half scale, half a second: its last frame runs into its first as
// any two of its frames do.
Signal sineLoop();
// `loop` written out `times` times, one after another.
Signal writtenOut(const Signal& loop, std::size_t times);

// The output frame where repeat `repeat` (0 for the first time through) of a loop of `loopFrames` begins
// at `rate`, counted from the play's first frame.
std::size_t gridFrame(std::size_t repeat, std::size_t loopFrames, double rate);
// For each of the first `repeats` repeats of the marked loop in `heard`, where its click begins: the first
// frame at a quarter of the click's peak, from a little before where it belongs.
std::vector<std::size_t> markerOnsets(const std::vector<float>& heard, double rate, std::size_t repeats);

struct JoinSteps {
    // The largest step between two frames within a few hundred frames of a join.
    float atJoins = 0;
    // The largest elsewhere, past the play's first frames: the loop's own at that rate.
    float elsewhere = 0;
};
JoinSteps joinSteps(const std::vector<float>& heard, std::size_t loopFrames, double rate);

} // namespace tilebeat
