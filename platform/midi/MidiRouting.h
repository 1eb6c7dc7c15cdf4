#pragma once

// What the audio thread does with a message by itself: the tile a note-on starts, with the loop's
// player, or the stop of every loop. The main thread publishes a new table whenever the map or the tiles
// change; the audio thread reads the one in force. Neither side locks, and the audio thread never
// allocates or frees: a table holds its players, and a table replaced is freed on the main thread once
// the audio thread no longer reads it, so that no player goes while the audio thread may start it.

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
    ~MidiRouting();

    MidiRouting(const MidiRouting&) = delete;
    MidiRouting& operator=(const MidiRouting&) = delete;

    // Main thread. Entry i of `players` plays tile i; a tile of the map that has no player starts nothing.
    void update(const MidiMap&, const std::vector<std::shared_ptr<PlayerNode>>& players);
    void setLearning(Learning);

    // Audio thread, from one thread at a time: calls `start(tile, player)` when `message` starts a tile.
    // The player lives at least until `start` returns.
    template<typename Start> void startTile(const MidiMessage& message, Start&& start) noexcept
    {
        if (!message.isNoteOn() || m_learning.load() == Learning::Waiting)
            return;
        const auto& route = read()->notes[message.data1 & 0x7F];
        if (route.player)
            start(route.tile, *route.player);
        m_reading.store(nullptr);
    }
    // Audio thread: whether `message` is Stop's note-on.
    bool stopsEverything(const MidiMessage& message) const noexcept;

private:
    static constexpr std::int32_t noNote = -1;

    struct Route {
        std::size_t tile = 0;
        std::shared_ptr<PlayerNode> player;
    };
    struct Table {
        std::array<Route, 128> notes;
    };

    // The table in force, marked as read until `m_reading` is cleared.
    const Table* read() const noexcept;
    // Frees the tables replaced that the audio thread no longer reads.
    void freeUnread();

    std::atomic<const Table*> m_published;
    mutable std::atomic<const Table*> m_reading = nullptr;
    // Main thread: the table published, and those replaced that the audio thread may still read.
    std::unique_ptr<const Table> m_current;
    std::vector<std::unique_ptr<const Table>> m_replaced;
    std::atomic<std::int32_t> m_stopNote = noNote;
    std::atomic<Learning> m_learning = Learning::Off;
};

} // namespace tilebeat
