#pragma once

// What a controller's pads show: the lit tiles' notes on at full velocity, every other mapped note off.
// With no lit tile every mapped note is off, as at quit.

#include "platform/midi/MidiMap.h"
#include "platform/midi/MidiMessage.h"

#include <vector>

namespace tilebeat {

std::vector<MidiMessage> litPadMessages(const MidiMap&, const std::vector<std::size_t>& litTiles);

} // namespace tilebeat
