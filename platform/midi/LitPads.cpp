#include "platform/midi/LitPads.h"

namespace tilebeat {

std::vector<MidiMessage> litPadMessages(const MidiMap& map, std::optional<std::size_t> litTile)
{
    std::optional<MidiTrigger> lit;
    if (litTile)
        lit = map.triggerOf({ .kind = MidiTarget::Kind::Tile, .tile = *litTile });
    std::vector<MidiMessage> messages;
    for (auto note : map.mappedNotes()) {
        bool on = lit && lit->kind == MidiTrigger::Kind::Note && lit->number == note;
        messages.push_back(on ? MidiMessage::noteOn(note, 127) : MidiMessage::noteOff(note));
    }
    return messages;
}

} // namespace tilebeat
