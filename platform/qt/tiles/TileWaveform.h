#pragma once

#include "platform/audio/files/DecodedAudio.h"

#include <vector>

namespace tilebeat {

// The heights of a tile's waveform bars, from 0 to 1: each bar's loudest sample (both channels) in
// decibels below the loudest bar's, over this range. On a linear scale a drum hit's decay falls out
// of sight within a bar or two, and its tile shows one spike at the left edge.
constexpr double tileWaveformDecibels = 48;
std::vector<double> tileWaveformHeights(const DecodedAudio&, int bars);

} // namespace tilebeat
