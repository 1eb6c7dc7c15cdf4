#pragma once

namespace tilebeat {

// What becomes of the engine's output ports when they appear, as the command line chooses it.
enum class OutputConnection {
    Playback, // connected to the sound card's first playback ports, unless something connected them already
    None, // left to the user, a patchbay or a session manager
};

} // namespace tilebeat
