#pragma once

// The loops that ship with tilebeat: all at 120 beats a minute in A minor, over the progression
// Am (bar 1), F, G (bar 2), so that any of them sounds right with any other.

#include "tools/StereoBuffer.h"

#include <span>
#include <string_view>

namespace tilebeat {

constexpr double secondsPerBeat = 0.5;
constexpr int beatsPerBar = 4;

// What a loop is made of; it gives the tile its colour.
enum class LoopFamily { Rhythm, Bass, Harmony, Melody };

struct LoopRecipe {
    std::string_view name;
    LoopFamily family;
    int bars;
    void (*render)(StereoBuffer&);
};

// In loop order: entry n becomes sn.mp3.
std::span<const LoopRecipe> bundledLoops();

// The finished loop: exactly its bars long, levelled, starting and ending on silence.
StereoBuffer renderLoop(const LoopRecipe&);

} // namespace tilebeat
