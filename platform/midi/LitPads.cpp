/*
 * Goes through the map's notes in increasing order and turns each into one on or off message,
 * looking up the lit tiles' triggers for it.
 */
#include "platform/midi/LitPads.h"

#include <algorithm>

namespace tilebeat {

std::vector<MidiMessage> litPadMessages(const MidiMap& map, const std::vector<std::size_t>& litTiles)
{
    auto isLit = [&](std::uint8_t note) {
        return std::any_of(litTiles.begin(), litTiles.end(), [&](std::size_t tile) {
            auto trigger = map.triggerOf({ .kind = MidiTarget::Kind::Tile, .tile = tile });
            // A tile bound to a control change lights no pad.
            return trigger && trigger->kind == MidiTrigger::Kind::Note && trigger->number == note;
        });
    };
    std::vector<MidiMessage> messages;
    for (auto note : map.mappedNotes())
        messages.push_back(isLit(note) ? MidiMessage::noteOn(note, 127) : MidiMessage::noteOff(note));
    return messages;
}

} // namespace tilebeat
