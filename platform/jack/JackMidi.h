#pragma once

// The JACK client's MIDI ports `midi_in` and `midi_out`, as the transport of the process's MIDI ports:
// in each period, before the engine renders, what came in is handed to them with its frame, and what
// they have to send goes out. The ports come and go with the client, so both survive a restart of the
// server.

#include "platform/jack/JackClient.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/MidiStreamParser.h"

namespace tilebeat {

// Made by the JACK output, which is then where the audio and MIDI go; never destroyed, as the client it
// serves.
class JackMidi final : public ProcessWide<JackMidi, Instance::MadeOnFirstUse>, private JackProcessHandler {
private:
    friend ProcessWide;
    JackMidi();

    // The audio thread's part.
    void process(jack_nframes_t frames) noexcept override;
    void readInput(jack_nframes_t frames) noexcept;
    void writeOutput(jack_nframes_t frames) noexcept;

    MidiPorts& m_ports;
    MidiStreamParser m_parser;
};

} // namespace tilebeat
