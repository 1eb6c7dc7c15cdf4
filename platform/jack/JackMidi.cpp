/*
 * Moves MIDI between the JACK port buffers and the process's MIDI ports once a period, input
 * before output, between periodBegan and periodEnded.
 */
#include "platform/jack/JackMidi.h"

#include <jack/midiport.h>

namespace tilebeat {

JackMidi::JackMidi()
    : m_ports(MidiPorts::shared())
{
    // Comes last, with the members ready, as the audio thread may call process from here on.
    JackClient::shared().setMidiHandler(this);
}

void JackMidi::process(jack_nframes_t frames) noexcept
{
    m_ports.periodBegan(frames, jack_get_sample_rate(JackClient::shared().handle()));
    readInput(frames);
    writeOutput(frames);
    m_ports.periodEnded();
}

void JackMidi::readInput(jack_nframes_t frames) noexcept
{
    auto* buffer = jack_port_get_buffer(JackClient::shared().midiInputPort(), frames);
    auto count = jack_midi_get_event_count(buffer);
    for (std::uint32_t index = 0; index < count; ++index) {
        jack_midi_event_t event;
        // An event that cannot be fetched is skipped, and the rest of the period is still read.
        if (jack_midi_event_get(&event, buffer, index) != 0)
            continue;
        auto receive = [&](const MidiMessage& message) { m_ports.receive(message); };
        m_parser.parseEvent(event.buffer, event.size, event.time, receive, receive);
    }
}

void JackMidi::writeOutput(jack_nframes_t frames) noexcept
{
    auto* buffer = jack_port_get_buffer(JackClient::shared().midiOutputPort(), frames);
    // JACK requires this in each cycle before anything is written, even when nothing is sent.
    jack_midi_clear_buffer(buffer);
    auto write = [&](const MidiMessage& message) {
        const jack_midi_data_t bytes[] = { message.status, message.data1, message.data2 };
        return jack_midi_event_write(buffer, message.frame, bytes, message.size()) == 0;
    };
    m_ports.sendWaiting([&](MidiMessage message) {
        // JACK takes events only in frame order, so waiting messages go out at frame 0, ahead of
        // the clock's.
        message.frame = 0;
        return write(message);
    });
    m_ports.sendClock(frames, jack_get_sample_rate(JackClient::shared().handle()), write);
}

} // namespace tilebeat
