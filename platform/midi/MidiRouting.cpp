#include "platform/midi/MidiRouting.h"

#include <algorithm>

namespace tilebeat {

MidiRouting::MidiRouting()
    : m_current(std::make_unique<const Table>())
{
    m_published = m_current.get();
}

MidiRouting::~MidiRouting() = default;

void MidiRouting::update(const MidiMap& map, const std::vector<std::shared_ptr<PlayerNode>>& players)
{
    auto table = std::make_unique<Table>();
    for (std::uint8_t note = 0; note < table->notes.size(); ++note) {
        auto target = map.targetOf({ .kind = MidiTrigger::Kind::Note, .number = note });
        if (target && target->kind == MidiTarget::Kind::Tile && target->tile < players.size())
            table->notes[note] = { .tile = target->tile, .player = players[target->tile] };
    }
    auto stop = map.triggerOf({ .kind = MidiTarget::Kind::Stop });
    bool note = stop && stop->kind == MidiTrigger::Kind::Note;
    m_stopNote = note ? stop->number : noNote;
    // The tile and its player come to the audio thread together, in one table.
    m_published = table.get();
    m_replaced.push_back(std::exchange(m_current, std::move(table)));
    freeUnread();
}

const MidiRouting::Table* MidiRouting::read() const noexcept
{
    // Marked before it is used, and taken only when it is still the one in force once marked: a table
    // replaced meanwhile may already be freed.
    const Table* table = m_published.load();
    while (true) {
        m_reading.store(table);
        const Table* published = m_published.load();
        if (published == table)
            return table;
        table = published;
    }
}

void MidiRouting::freeUnread()
{
    // A table replaced after the audio thread marked it is freed at the next update.
    const Table* reading = m_reading.load();
    std::erase_if(m_replaced, [reading](const auto& table) { return table.get() != reading; });
}

void MidiRouting::setLearning(Learning learning)
{
    m_learning = learning;
}

bool MidiRouting::stopsEverything(const MidiMessage& message) const noexcept
{
    return message.isNoteOn() && m_learning.load() != Learning::Waiting
        && (message.data1 & 0x7F) == m_stopNote.load();
}

} // namespace tilebeat
