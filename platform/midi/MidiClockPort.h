#pragma once

// MIDI clock's side of the process's MIDI ports: what comes in of MIDI clock, and the clock to send.
// The output's MIDI transport calls it on the audio thread, always from one thread: it never allocates,
// locks or waits.

#include "platform/midi/MidiMessage.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tilebeat {

class MidiClockPort {
public:
    // At most this many messages go out in one period; the rest go in the next.
    static constexpr std::size_t maxSentInPeriod = 64;

    virtual ~MidiClockPort() = default;

    // Before the period's input: the period's frames, and the rate.
    virtual void periodBegan(std::uint32_t frames, unsigned sampleRate) noexcept = 0;
    // A clock, Start, Continue, Stop or song position pointer received, at its frame in the period.
    virtual void receive(const MidiMessage&) noexcept = 0;
    // Fills `messages` with what to send in the output's next period of `frames` frames, at their
    // frames in it and in order; returns how many.
    virtual std::size_t takeToSend(std::uint32_t frames, unsigned sampleRate,
        std::span<MidiMessage, maxSentInPeriod> messages) noexcept = 0;
};

} // namespace tilebeat
