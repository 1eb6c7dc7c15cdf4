#pragma once

#include <cstdint>

namespace tilebeat {

// One channel message (note, control change, ...) at its frame within an audio period.
struct MidiMessage {
    std::uint32_t frame = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    static constexpr std::uint8_t noteOffStatus = 0x80;
    static constexpr std::uint8_t noteOnStatus = 0x90;
    static constexpr std::uint8_t controlChangeStatus = 0xB0;

    std::uint8_t kind() const { return status & 0xF0; }
    // A note-on of velocity 0 is a note-off.
    bool isNoteOn() const { return kind() == noteOnStatus && data2 > 0; }
    bool isNoteOff() const { return kind() == noteOffStatus || (kind() == noteOnStatus && data2 == 0); }
    bool isControlChange() const { return kind() == controlChangeStatus; }

    static MidiMessage noteOn(std::uint8_t note, std::uint8_t velocity)
    {
        return { .status = noteOnStatus, .data1 = note, .data2 = velocity };
    }
    static MidiMessage noteOff(std::uint8_t note) { return { .status = noteOffStatus, .data1 = note }; }

    friend bool operator==(const MidiMessage&, const MidiMessage&) = default;
};

} // namespace tilebeat
