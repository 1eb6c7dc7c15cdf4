/*
 * Carries MIDI between the graph's buffers and the process's MIDI ports. In each cycle the
 * filter's callback queues what came in, stamped with the cycle's bounds, then writes out waiting
 * messages and clock. The audio stream calls `receiveDue` before it renders, which hands over only
 * messages from earlier cycles, so the delay does not depend on which node ran first.
 */
#include "platform/pipewire/PipeWireMidi.h"

#include <algorithm>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/control/control.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

namespace tilebeat {

namespace {

void* addMidiPort(pw_filter* filter, pw_direction direction, const char* name)
{
    auto* properties
        = pw_properties_new(PW_KEY_FORMAT_DSP, "8 bit raw midi", PW_KEY_PORT_NAME, name, nullptr);
    // The mapping flag makes the buffers' memory readable through `data`; the filter takes over
    // the properties.
    return pw_filter_add_port(filter, direction, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0, properties, nullptr, 0);
}

// What a three-byte message takes in a sequence: its control's header, and its bytes padded to 8.
constexpr std::uint32_t controlSize = sizeof(spa_pod_control) + 8;

} // namespace

PipeWireMidi::PipeWireMidi(pw_core* core, MidiPorts& ports, const std::string& name)
    : m_ports(ports)
{
    // Always processed, even unlinked, so that the audio stream's cycles are also this node's; in the
    // audio stream's group, so that both have the same driver.
    auto nodeName = name + "-midi";
    auto* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Midi", PW_KEY_MEDIA_CATEGORY, "Duplex",
        PW_KEY_APP_NAME, "tilebeat", PW_KEY_NODE_NAME, nodeName.c_str(), PW_KEY_NODE_ALWAYS_PROCESS, "true",
        PW_KEY_NODE_GROUP, name.c_str(), nullptr);
    m_filter = pw_filter_new(core, "MIDI", properties);
    if (!m_filter)
        return;
    static const pw_filter_events events = [] {
        pw_filter_events handlers {};
        handlers.version = PW_VERSION_FILTER_EVENTS;
        handlers.process = process;
        return handlers;
    }();
    pw_filter_add_listener(m_filter, &m_listener, &events, this);
    m_input = addMidiPort(m_filter, PW_DIRECTION_INPUT, "midi_in");
    m_output = addMidiPort(m_filter, PW_DIRECTION_OUTPUT, "midi_out");
    // Both ports exist before the filter connects, as `process` uses them without a check. The
    // flag has it called on the real-time thread.
    m_connected
        = m_input && m_output && pw_filter_connect(m_filter, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) == 0;
}

PipeWireMidi::~PipeWireMidi()
{
    if (m_filter)
        pw_filter_destroy(m_filter);
}

void PipeWireMidi::process(void* self, spa_io_position* position) noexcept
{
    auto& midi = *static_cast<PipeWireMidi*>(self);
    // Without a position there are no cycle bounds to stamp on input, so only output is served.
    if (position)
        midi.readInput(*position);
    midi.writeOutput(position);
}

void PipeWireMidi::readInput(const spa_io_position& position) noexcept
{
    auto* buffer = pw_filter_dequeue_buffer(m_input);
    if (!buffer)
        return;
    auto& data = buffer->buffer->datas[0];
    // Gives null when the chunk does not fit within `maxsize`, and the buffer is then returned
    // unread.
    auto* pod = data.data ? static_cast<spa_pod*>(
                    spa_pod_from_data(data.data, data.maxsize, data.chunk->offset, data.chunk->size))
                          : nullptr;
    if (pod && spa_pod_is_sequence(pod)) {
        // Where the next cycle starts if the graph skips none: 1000 + 256 gives 1256.
        auto cycleEnd = position.clock.position + position.clock.duration;
        spa_pod_control* control;
        SPA_POD_SEQUENCE_FOREACH(reinterpret_cast<spa_pod_sequence*>(pod), control)
        {
            if (control->type != SPA_CONTROL_Midi)
                continue;
            auto* bytes = static_cast<const std::uint8_t*>(SPA_POD_BODY(&control->value));
            auto receive = [&](const MidiMessage& message) {
                // When the audio stream falls behind, what does not fit is dropped.
                (void)m_received.push({ position.clock.position, cycleEnd, message });
            };
            m_parser.parseEvent(bytes, SPA_POD_BODY_SIZE(&control->value), control->offset, receive, receive);
        }
    }
    pw_filter_queue_buffer(m_input, buffer);
}

void PipeWireMidi::writeOutput(const spa_io_position* position) noexcept
{
    auto frames = position ? static_cast<std::uint32_t>(position->clock.duration) : 0;
    auto rate = position ? position->clock.rate.denom : 0;
    auto* buffer = pw_filter_dequeue_buffer(m_output);
    if (!buffer) {
        // The port has no buffers while nothing is linked to it: what waits goes nowhere, as it does
        // from a JACK port that nothing is connected to, rather than wait for a controller forever.
        m_ports.sendWaiting([](const MidiMessage&) { return true; });
        m_ports.sendClock(frames, rate, [](const MidiMessage&) { return true; });
        return;
    }
    auto& data = buffer->buffer->datas[0];
    if (data.data) {
        spa_pod_builder builder {};
        spa_pod_builder_init(&builder, data.data, data.maxsize);
        spa_pod_frame frame {};
        spa_pod_builder_push_sequence(&builder, &frame, 0);
        auto write = [&](const MidiMessage& message) {
            // A control takes 16 + 8 = 24 bytes and the sequence's header 16, so a buffer of 1024
            // holds 42 messages: 16 + 42 * 24 = 1024. The next one is refused.
            if (builder.state.offset + controlSize > data.maxsize)
                return false;
            const std::uint8_t bytes[] = { message.status, message.data1, message.data2 };
            spa_pod_builder_control(&builder, message.frame, SPA_CONTROL_Midi);
            spa_pod_builder_bytes(&builder, bytes, message.size());
            return true;
        };
        // Waiting messages go at frame 0 and before the clock, which keeps the sequence's offsets
        // in order.
        m_ports.sendWaiting([&](MidiMessage message) {
            message.frame = 0;
            return write(message);
        });
        m_ports.sendClock(frames, rate, write);
        // Completes the size in the sequence's header. With no messages, the buffer still carries
        // a valid, empty sequence.
        spa_pod_builder_pop(&builder, &frame);
        data.chunk->offset = 0;
        data.chunk->stride = 1;
        data.chunk->size = builder.state.offset;
    }
    pw_filter_queue_buffer(m_output, buffer);
}

void PipeWireMidi::receiveDue(const spa_io_position& position, std::uint32_t frames) noexcept
{
    m_ports.periodBegan(frames, position.clock.rate.denom);
    auto now = position.clock.position;
    Received received;
    // The held message is looked at before the queue is popped, which keeps the order of arrival.
    while (m_next || m_received.pop(received)) {
        if (m_next)
            received = *m_next;
        // It came in during this same cycle, as the MIDI node ran first. It is held for the next
        // period, and those behind it came no earlier, so the loop can end.
        if (received.cycleStart >= now) {
            m_next = received;
            break;
        }
        m_next.reset();
        // A message whose next period has passed (the graph skipped cycles) starts at once.
        auto message = received.message;
        // A message at frame 40 of cycle 1000 to 1256 starts at frame 40 when `now` is 1256, but
        // at 0 when it is 1512. A frame beyond a shorter period moves to its last: 200 becomes 127
        // when `frames` is 128.
        message.frame = received.cycleEnd == now && frames > 0 ? std::min(message.frame, frames - 1) : 0;
        m_ports.receive(message);
    }
    m_ports.periodEnded();
}

} // namespace tilebeat
