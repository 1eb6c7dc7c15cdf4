#pragma once

// The header of a 32-bit float stereo WAV file. A file whose data passes 4 GiB cannot give its sizes in
// the 32 bits of a RIFF header: it is written as RF64, whose "ds64" chunk holds 64-bit sizes in the
// place that a smaller file gives to a "JUNK" chunk of the same length, so the data starts at the
// same offset whichever the header turns out to be.

#include <cstdint>
#include <string>

namespace tilebeat {

constexpr std::size_t wavHeaderBytes = 12 + 36 + 26 + 12 + 8;

std::string wavHeader(std::uint64_t frames, unsigned sampleRate);

} // namespace tilebeat
