#pragma once

#include "platform/midi/MidiMessage.h"

#include <cstddef>
#include <optional>

namespace tilebeat {

// A note-on or control change received, as the main thread is told of it.
struct MidiInput {
    MidiMessage message;
    // The tile whose loop the audio thread started for it, at the message's frame.
    std::optional<std::size_t> startedTile;
    // The audio thread stopped every loop for it, at the message's frame.
    bool stoppedLoops = false;
};

} // namespace tilebeat
