#pragma once

// Which note or control change drives which control of the main screen, on any channel. A trigger
// drives at most one control and a control answers at most one trigger.
//
// The default map suits most pad controllers: note 36 + n plays tile n, note 35 is Stop, control
// change 7 moves the volume slider and control change 1 the tempo slider; Match tempos and quantise
// have no trigger until one is learnt. The map is kept in the given defaults, one key per control
// ("tile 3", "stop", "volume", "tempo", "match tempos", "quantize") holding "note 39", "control 7" or
// "none"; a control without a key keeps its default. Main thread only.

#include "platform/core/UserDefaults.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

struct MidiTrigger {
    enum class Kind {
        Note,
        ControlChange,
    };
    Kind kind = Kind::Note;
    std::uint8_t number = 0;

    friend bool operator==(const MidiTrigger&, const MidiTrigger&) = default;
};

struct MidiTarget {
    enum class Kind {
        Tile,
        Stop,
        VolumeSlider,
        TempoSlider,
        MatchTempos,
        Quantize,
    };
    Kind kind = Kind::Tile;
    // The tile's loop, for a tile.
    std::size_t tile = 0;

    // The key under which the map file keeps the target's trigger.
    std::string key() const;

    friend bool operator==(const MidiTarget&, const MidiTarget&) = default;
};

class MidiMap {
public:
    static constexpr std::uint8_t firstTileNote = 36;
    static constexpr std::uint8_t stopNote = 35;
    static constexpr std::uint8_t volumeControl = 7;
    static constexpr std::uint8_t tempoControl = 1;

    // The default map for a grid of `tileCount` tiles: tiles past note 127 have no note.
    explicit MidiMap(std::size_t tileCount);

    std::optional<MidiTarget> targetOf(MidiTrigger) const;
    std::optional<MidiTrigger> triggerOf(MidiTarget) const;
    // The notes that drive a control, in increasing order.
    std::vector<std::uint8_t> mappedNotes() const;

    // Takes the trigger from the control it drove, and the control from its trigger.
    void bind(MidiTrigger, MidiTarget);
    void forget(MidiTarget);

    // Applies what `defaults` holds over the current map; unreadable values are ignored.
    void load(const UserDefaults& defaults);
    // Writes every control's trigger, or "none", then synchronises; false when that failed.
    [[nodiscard]] bool save(UserDefaults& defaults) const;

private:
    std::vector<MidiTarget> targets() const;
    std::optional<MidiTarget>& slot(MidiTrigger);

    std::size_t m_tileCount;
    std::array<std::optional<MidiTarget>, 128> m_notes {};
    std::array<std::optional<MidiTarget>, 128> m_controls {};
};

} // namespace tilebeat
