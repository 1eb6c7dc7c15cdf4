/*
 * Holds the map as two tables of 128 slots, one for notes and one for control changes, each slot
 * naming the target it drives. Going from trigger to target is an index; going back is a search
 * through both tables. bind and forget keep a target in at most one slot, and load changes the map
 * through them, so saved values obey the same rule. targets() sets which controls are loaded and
 * saved, and in what order.
 */
#include "platform/midi/MidiMap.h"

#include <charconv>

namespace tilebeat {

namespace {

constexpr std::string_view notePrefix = "note ";
constexpr std::string_view controlPrefix = "control ";
constexpr std::string_view none = "none";

std::string triggerText(std::optional<MidiTrigger> trigger)
{
    if (!trigger)
        return std::string(none);
    auto prefix = trigger->kind == MidiTrigger::Kind::Note ? notePrefix : controlPrefix;
    return std::string(prefix) + std::to_string(trigger->number);
}

std::optional<std::uint8_t> numberAfter(std::string_view text, std::string_view prefix)
{
    if (!text.starts_with(prefix))
        return std::nullopt;
    text.remove_prefix(prefix.size());
    unsigned number = 0;
    // from_chars takes no sign or leading space here, and the whole rest must be digits: "note 39"
    // gives 39, while "note 39x", "note -1" and "note 128" give nothing.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number > 127)
        return std::nullopt;
    return static_cast<std::uint8_t>(number);
}

} // namespace

std::string MidiTarget::key() const
{
    // Saved maps are looked up by these texts, so changing one leaves the trigger stored under the
    // old text unread.
    switch (kind) {
    case Kind::Tile:
        return "tile " + std::to_string(tile);
    case Kind::Stop:
        return "stop";
    case Kind::VolumeSlider:
        return "volume";
    case Kind::TempoSlider:
        return "tempo";
    case Kind::MatchTempos:
        return "match tempos";
    case Kind::Quantize:
        return "quantize";
    }
    return {};
}

MidiMap::MidiMap(std::size_t tileCount)
    : m_tileCount(tileCount)
{
    // Tile 91 gets note 127; from tile 92 on there is no note left.
    for (std::size_t tile = 0; tile < tileCount && firstTileNote + tile < m_notes.size(); ++tile)
        m_notes[firstTileNote + tile] = MidiTarget { .kind = MidiTarget::Kind::Tile, .tile = tile };
    m_notes[stopNote] = MidiTarget { .kind = MidiTarget::Kind::Stop };
    m_controls[volumeControl] = MidiTarget { .kind = MidiTarget::Kind::VolumeSlider };
    m_controls[tempoControl] = MidiTarget { .kind = MidiTarget::Kind::TempoSlider };
}

std::optional<MidiTarget>& MidiMap::slot(MidiTrigger trigger)
{
    auto& slots = trigger.kind == MidiTrigger::Kind::Note ? m_notes : m_controls;
    return slots[trigger.number & 0x7F];
}

std::optional<MidiTarget> MidiMap::targetOf(MidiTrigger trigger) const
{
    auto& slots = trigger.kind == MidiTrigger::Kind::Note ? m_notes : m_controls;
    return slots[trigger.number & 0x7F];
}

std::optional<MidiTrigger> MidiMap::triggerOf(MidiTarget target) const
{
    // At equal numbers the note is found before the control change. Equality compares the tile
    // too, so a target that is no tile must leave it at 0, as the constructor does.
    for (std::uint8_t number = 0; number < 128; ++number) {
        if (m_notes[number] == target)
            return MidiTrigger { .kind = MidiTrigger::Kind::Note, .number = number };
        if (m_controls[number] == target)
            return MidiTrigger { .kind = MidiTrigger::Kind::ControlChange, .number = number };
    }
    return std::nullopt;
}

std::vector<std::uint8_t> MidiMap::mappedNotes() const
{
    std::vector<std::uint8_t> notes;
    for (std::uint8_t number = 0; number < 128; ++number) {
        if (m_notes[number])
            notes.push_back(number);
    }
    return notes;
}

void MidiMap::bind(MidiTrigger trigger, MidiTarget target)
{
    // Without this the target would keep its old slot as well. On the default map, binding Stop to
    // note 40 empties 35 and takes 40 from tile 4, which is left without a trigger.
    forget(target);
    slot(trigger) = target;
}

void MidiMap::forget(MidiTarget target)
{
    if (auto trigger = triggerOf(target))
        slot(*trigger).reset();
}

std::vector<MidiTarget> MidiMap::targets() const
{
    std::vector<MidiTarget> all;
    for (std::size_t tile = 0; tile < m_tileCount; ++tile)
        all.push_back({ .kind = MidiTarget::Kind::Tile, .tile = tile });
    for (auto kind : { MidiTarget::Kind::Stop, MidiTarget::Kind::VolumeSlider, MidiTarget::Kind::TempoSlider,
             MidiTarget::Kind::MatchTempos, MidiTarget::Kind::Quantize })
        all.push_back({ .kind = kind });
    return all;
}

void MidiMap::load(const UserDefaults& defaults)
{
    // Later targets win a trigger claimed twice. Tiles 0 and 1 saved as notes 37 and 36 load
    // swapped: tile 0 takes 37 from tile 1, which then takes the emptied 36.
    for (auto& target : targets()) {
        auto value = defaults.valueForKey(target.key());
        auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
        if (!text)
            continue;
        if (*text == none)
            forget(target);
        else if (auto note = numberAfter(*text, notePrefix))
            bind({ .kind = MidiTrigger::Kind::Note, .number = *note }, target);
        else if (auto control = numberAfter(*text, controlPrefix))
            bind({ .kind = MidiTrigger::Kind::ControlChange, .number = *control }, target);
    }
}

bool MidiMap::save(UserDefaults& defaults) const
{
    // An unbound control is written as none, since a missing key would leave its default in place
    // at the next load.
    for (auto& target : targets())
        defaults.setObject(triggerText(triggerOf(target)), target.key());
    return defaults.synchronize();
}

} // namespace tilebeat
