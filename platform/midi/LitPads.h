#pragma once

// What a controller's pads show: the lit tile's note on at full velocity, every other mapped note off.
// With no lit tile every mapped note is off, as at quit.

#include "platform/midi/MidiMap.h"
#include "platform/midi/MidiMessage.h"

#include <optional>
#include <vector>

namespace tilebeat {

std::vector<MidiMessage> litPadMessages(const MidiMap&, std::optional<std::size_t> litTile);

} // namespace tilebeat
