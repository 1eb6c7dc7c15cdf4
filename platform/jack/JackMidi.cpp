/*
 * Carries MIDI between the client's two JACK ports and the process's MIDI ports once a period,
 * input before output. Making the one instance also registers it as the client's MIDI handler, so
 * nothing is carried before the first call of `the`.
 */
#include "platform/jack/JackMidi.h"

#include <jack/midiport.h>

namespace tilebeat {

JackMidi& JackMidi::the()
{
    // Never destroyed, as the client it serves.
    static auto* midi = new JackMidi;
    return *midi;
}

JackMidi::JackMidi()
    : m_ports(MidiPorts::the())
{
    JackClient::the().setMidiHandler(this);
}

void JackMidi::process(jack_nframes_t frames) noexcept
{
    readInput(frames);
    writeOutput(frames);
    m_ports.periodEnded();
}

void JackMidi::readInput(jack_nframes_t frames) noexcept
{
    auto* buffer = jack_port_get_buffer(JackClient::the().midiInputPort(), frames);
    auto count = jack_midi_get_event_count(buffer);
    for (std::uint32_t index = 0; index < count; ++index) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, index) != 0)
            continue;
        m_parser.parseEvent(event.buffer, event.size, event.time,
            [&](const MidiMessage& message) { m_ports.receive(message); });
    }
}

void JackMidi::writeOutput(jack_nframes_t frames) noexcept
{
    auto* buffer = jack_port_get_buffer(JackClient::the().midiOutputPort(), frames);
    // JACK wants the output buffer cleared in each period before events are written, also when
    // none follow.
    jack_midi_clear_buffer(buffer);
    m_ports.sendWaiting([&](const MidiMessage& message) {
        const jack_midi_data_t bytes[] = { message.status, message.data1, message.data2 };
        // The write fails when the buffer has no room; `sendWaiting` is told so by false.
        return jack_midi_event_write(buffer, 0, bytes, sizeof bytes) == 0;
    });
}

} // namespace tilebeat
