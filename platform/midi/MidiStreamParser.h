#pragma once

// Turns the raw bytes of a port's events into channel messages, on the audio thread: no allocation, no
// lock, constant work per byte. Running status is followed (also into the next event), system
// exclusive data is skipped (also when it spans events), real-time bytes change nothing around them
// wherever they fall, and a message cut short by a new status byte or by the end of its event is
// dropped. Of the system messages only MIDI clock's are given (clock, Start, Continue, Stop, song
// position pointer), to a sink of their own.

#include "platform/midi/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tilebeat {

class MidiStreamParser {
public:
    // Calls `sink(const MidiMessage&)` for every whole channel message of one event, and
    // `clockSink(const MidiMessage&)` for every one of MIDI clock's.
    template<typename Sink, typename ClockSink>
    void parseEvent(
        const std::uint8_t* bytes, std::size_t size, std::uint32_t frame, Sink&& sink, ClockSink&& clockSink)
    {
        m_dataCount = 0;
        for (std::size_t at = 0; at < size; ++at) {
            if (auto message = take(bytes[at])) {
                message->frame = frame;
                if (message->isClock())
                    clockSink(*message);
                else
                    sink(*message);
            }
        }
    }
    template<typename Sink>
    void parseEvent(const std::uint8_t* bytes, std::size_t size, std::uint32_t frame, Sink&& sink)
    {
        parseEvent(bytes, size, frame, sink, [](const MidiMessage&) {});
    }

private:
    std::optional<MidiMessage> take(std::uint8_t byte);

    // The status that data bytes continue; 0 when none does. A song position pointer's data bytes
    // continue it once, as system messages have no running status.
    std::uint8_t m_runningStatus = 0;
    bool m_inSystemExclusive = false;
    std::uint8_t m_data[2] {};
    std::uint8_t m_dataCount = 0;
};

} // namespace tilebeat
