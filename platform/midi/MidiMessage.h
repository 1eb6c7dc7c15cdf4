#pragma once

#include <cstddef>
#include <cstdint>

namespace tilebeat {

// One channel message (note, control change, ...), or one of MIDI clock's, at its frame within an audio
// period.
struct MidiMessage {
    std::uint32_t frame = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    static constexpr std::uint8_t noteOffStatus = 0x80;
    static constexpr std::uint8_t noteOnStatus = 0x90;
    static constexpr std::uint8_t controlChangeStatus = 0xB0;
    // MIDI clock's: 24 clocks a quarter note, the transport, and the song position pointer (its data
    // the sixteenths from the song's start, seven bits each, low first).
    static constexpr std::uint8_t songPositionStatus = 0xF2;
    static constexpr std::uint8_t clockStatus = 0xF8;
    static constexpr std::uint8_t startStatus = 0xFA;
    static constexpr std::uint8_t continueStatus = 0xFB;
    static constexpr std::uint8_t stopStatus = 0xFC;

    std::uint8_t kind() const { return status & 0xF0; }
    // A note-on of velocity 0 is a note-off.
    bool isNoteOn() const { return kind() == noteOnStatus && data2 > 0; }
    bool isNoteOff() const { return kind() == noteOffStatus || (kind() == noteOnStatus && data2 == 0); }
    bool isControlChange() const { return kind() == controlChangeStatus; }

    bool isClock() const
    {
        return status == songPositionStatus || status == clockStatus || status == startStatus
            || status == continueStatus || status == stopStatus;
    }
    // The bytes it takes on the wire: a real-time message has no data.
    std::size_t size() const { return status >= clockStatus ? 1 : 3; }

    static MidiMessage noteOn(std::uint8_t note, std::uint8_t velocity)
    {
        return { .status = noteOnStatus, .data1 = note, .data2 = velocity };
    }
    static MidiMessage noteOff(std::uint8_t note) { return { .status = noteOffStatus, .data1 = note }; }

    friend bool operator==(const MidiMessage&, const MidiMessage&) = default;
};

} // namespace tilebeat
