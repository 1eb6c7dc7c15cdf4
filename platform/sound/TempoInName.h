#pragma once

#include <optional>
#include <string_view>

namespace tilebeat {

// The tempo a file's name gives: a number followed by "bpm" in any case, with or without spaces,
// underscores or dashes between ("drums_95bpm.wav", "Break 174 BPM.flac", "pad-87.5-Bpm.ogg"). A number
// run into other digits or a dot before it ("take.01.120bpm") is no tempo, as it may be part of another.
std::optional<double> tempoInName(std::string_view fileName);

} // namespace tilebeat
