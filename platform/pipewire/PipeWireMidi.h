#pragma once

// The PipeWire output's MIDI ports, `midi_in` and `midi_out`, on a node of their own (named after the
// audio stream's, with "-midi": "tilebeat-midi") beside the audio stream, on its connection and its driver. One node for both would have to be a
// filter, whose audio ports the desktop's session manager (WirePlumber 0.4) does not link by itself as
// it links a stream's: it finds no format to set on them.
// Both nodes run on the connection's one real-time thread, in the same cycles but in either order, so
// what comes in on `midi_in` is started by the audio stream one period later, on the same frame of
// its period: every note waits the same, one period, and so does MIDI clock. What the process's MIDI
// ports send goes out on `midi_out`, the clock at its frames. Made and destroyed with the connection's
// loop locked.

#include "platform/core/SingleProducerQueue.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/MidiStreamParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <spa/utils/hook.h>

struct pw_core;
struct pw_filter;
struct spa_io_position;

namespace tilebeat {

class PipeWireMidi {
public:
    // `name` is the audio stream's node name, and its group's.
    PipeWireMidi(pw_core*, MidiPorts&, const std::string& name);
    ~PipeWireMidi();
    PipeWireMidi(const PipeWireMidi&) = delete;
    PipeWireMidi& operator=(const PipeWireMidi&) = delete;

    // False when the node could not be made.
    bool isConnected() const { return m_connected; }

    // The audio stream's real-time thread, before its period of `frames` frames renders at `position`:
    // hands the ports what came in a period earlier.
    void receiveDue(const spa_io_position& position, std::uint32_t frames) noexcept;

private:
    struct Received {
        // The graph's position at the start and end of the cycle the message came in.
        std::uint64_t cycleStart = 0;
        std::uint64_t cycleEnd = 0;
        MidiMessage message;
    };

    static void process(void* self, spa_io_position*) noexcept;
    void readInput(const spa_io_position&) noexcept;
    void writeOutput(const spa_io_position*) noexcept;

    MidiPorts& m_ports;
    pw_filter* m_filter = nullptr;
    spa_hook m_listener {};
    void* m_input = nullptr;
    void* m_output = nullptr;
    bool m_connected = false;
    MidiStreamParser m_parser;
    SingleProducerQueue<Received, 4096> m_received;
    // Taken from the queue, and not due yet.
    std::optional<Received> m_next;
};

} // namespace tilebeat
