#pragma once

// What the audio thread does with a message by itself: the tile a note-on starts. The main thread
// writes it whenever the map changes; the audio thread reads it. Neither side locks or allocates.

#include "midi/MidiMap.h"
#include "midi/MidiMessage.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace tilebeat {

class MidiRouting {
public:
    enum class Learning {
        Off,
        // The next trigger binds a control: it starts nothing.
        Waiting,
    };

    MidiRouting();

    // Main thread.
    void update(const MidiMap&);
    void setLearning(Learning);

    // Audio thread: the tile that `message` starts, if any.
    std::optional<std::size_t> tileStartedBy(const MidiMessage& message) const noexcept;

private:
    static constexpr std::int32_t noTile = -1;

    std::array<std::atomic<std::int32_t>, 128> m_noteTiles;
    std::atomic<Learning> m_learning = Learning::Off;
};

} // namespace tilebeat
