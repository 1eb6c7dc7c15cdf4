#pragma once

// What the audio thread does with a message by itself: the tile a note-on starts, and the loop's player, or
// the stop of every loop.
// The main thread writes it whenever the map changes; the audio thread reads it. Neither side locks or
// allocates.

#include "platform/midi/MidiMap.h"
#include "platform/midi/MidiMessage.h"
#include "platform/sound/AudioGraph.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tilebeat {

class MidiRouting {
public:
    enum class Learning {
        Off,
        // The next trigger binds a control: it starts nothing.
        Waiting,
    };

    MidiRouting();

    struct TileStart {
        std::size_t tile = 0;
        PlayerNode* player = nullptr;
    };

    // Main thread. Entry i of `players` plays tile i; they must outlive the routing.
    void update(const MidiMap&, const std::vector<std::shared_ptr<PlayerNode>>& players);
    void setLearning(Learning);

    // Audio thread: the tile that `message` starts, if any.
    std::optional<TileStart> tileStartedBy(const MidiMessage& message) const noexcept;
    // Audio thread: whether `message` is Stop's note-on.
    bool stopsEverything(const MidiMessage& message) const noexcept;

private:
    static constexpr std::int32_t noTile = -1;
    static constexpr std::int32_t noNote = -1;

    std::array<std::atomic<std::int32_t>, 128> m_noteTiles;
    std::array<std::atomic<PlayerNode*>, 128> m_notePlayers;
    std::atomic<std::int32_t> m_stopNote = noNote;
    std::atomic<Learning> m_learning = Learning::Off;
};

} // namespace tilebeat
