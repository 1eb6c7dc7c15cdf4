#pragma once

#include "tools/StereoBuffer.h"

#include <string>

namespace tilebeat {

// Encodes with the lame command-line encoder, whose info tag lets a gapless decoder return
// exactly the frames given here. Returns lame's error text, empty on success.
std::string encodeMp3(const StereoBuffer&, const std::string& path);

} // namespace tilebeat
