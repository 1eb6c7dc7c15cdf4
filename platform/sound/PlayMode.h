#pragma once

#include <optional>
#include <string_view>

namespace tilebeat {

// How a tile plays its loop. Whatever the mode, starting a tile stops the others.
enum class PlayMode {
    // A tap plays the loop once.
    Once,
    // A tap plays the loop over and over, until it is stopped or another tile starts.
    Loop,
    // The loop plays, over and over, while its mouse button, key or pad is held.
    Gate,
    // A tap starts the loop, playing over and over, and the next tap stops it.
    Toggle,
};

// The names kept in settings files and printed by the command line: "once", "loop", "gate", "toggle".
std::string_view nameOf(PlayMode);
std::optional<PlayMode> playModeNamed(std::string_view name);

} // namespace tilebeat
