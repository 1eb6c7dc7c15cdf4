/*
 * Keeps one atomic tile number per note, so that a note-on is resolved with plain loads. An update
 * stores the entries one by one, so a concurrent reader may meet old and new ones mixed.
 */
#include "midi/MidiRouting.h"

namespace tilebeat {

MidiRouting::MidiRouting()
{
    for (auto& tile : m_noteTiles)
        tile = noTile;
}

void MidiRouting::update(const MidiMap& map)
{
    for (std::uint8_t note = 0; note < m_noteTiles.size(); ++note) {
        auto target = map.targetOf({ .kind = MidiTrigger::Kind::Note, .number = note });
        bool tile = target && target->kind == MidiTarget::Kind::Tile;
        m_noteTiles[note] = tile ? static_cast<std::int32_t>(target->tile) : noTile;
    }
}

void MidiRouting::setLearning(Learning learning)
{
    m_learning = learning;
}

std::optional<std::size_t> MidiRouting::tileStartedBy(const MidiMessage& message) const noexcept
{
    if (!message.isNoteOn() || m_learning.load() == Learning::Waiting)
        return std::nullopt;
    // The mask keeps the index within the 128 entries, whatever the data byte holds.
    auto tile = m_noteTiles[message.data1 & 0x7F].load();
    if (tile == noTile)
        return std::nullopt;
    return static_cast<std::size_t>(tile);
}

} // namespace tilebeat
