#include "platform/midi/MidiRouting.h"

namespace tilebeat {

MidiRouting::MidiRouting()
{
    for (auto& tile : m_noteTiles)
        tile = noTile;
    for (auto& player : m_notePlayers)
        player = nullptr;
}

void MidiRouting::update(const MidiMap& map, const std::vector<std::shared_ptr<PlayerNode>>& players)
{
    for (std::uint8_t note = 0; note < m_noteTiles.size(); ++note) {
        auto target = map.targetOf({ .kind = MidiTrigger::Kind::Note, .number = note });
        bool tile = target && target->kind == MidiTarget::Kind::Tile && target->tile < players.size();
        // The player first: the audio thread takes a tile only with its player.
        m_notePlayers[note] = tile ? players[target->tile].get() : nullptr;
        m_noteTiles[note] = tile ? static_cast<std::int32_t>(target->tile) : noTile;
    }
    auto stop = map.triggerOf({ .kind = MidiTarget::Kind::Stop });
    bool note = stop && stop->kind == MidiTrigger::Kind::Note;
    m_stopNote = note ? stop->number : noNote;
}

void MidiRouting::setLearning(Learning learning)
{
    m_learning = learning;
}

std::optional<MidiRouting::TileStart> MidiRouting::tileStartedBy(const MidiMessage& message) const noexcept
{
    if (!message.isNoteOn() || m_learning.load() == Learning::Waiting)
        return std::nullopt;
    auto note = message.data1 & 0x7F;
    auto tile = m_noteTiles[note].load();
    auto* player = m_notePlayers[note].load();
    if (tile == noTile || !player)
        return std::nullopt;
    return TileStart { .tile = static_cast<std::size_t>(tile), .player = player };
}

bool MidiRouting::stopsEverything(const MidiMessage& message) const noexcept
{
    return message.isNoteOn() && m_learning.load() != Learning::Waiting
        && (message.data1 & 0x7F) == m_stopNote.load();
}

} // namespace tilebeat
