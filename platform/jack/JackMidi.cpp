#include "platform/jack/JackMidi.h"

#include "platform/core/MainQueue.h"

#include <jack/midiport.h>

namespace tilebeat {

namespace {

std::atomic<JackMidi*> instance = nullptr;

} // namespace

JackMidi& JackMidi::the()
{
    // Never destroyed, as the client it serves.
    static auto* midi = new JackMidi;
    instance = midi;
    return *midi;
}

JackMidi* JackMidi::inUse()
{
    return instance;
}

JackMidi::JackMidi()
{
    sem_init(&m_inputWaiting, 0, 0);
    m_deliveryThread = std::thread([this] { deliverInput(); });
    JackClient::the().setMidiHandler(this);
}

void JackMidi::setReceiver(std::function<void(const std::vector<MidiInput>&)> receiver)
{
    m_receiver = std::move(receiver);
}

void JackMidi::setAudioThreadStarts(AudioThreadStarts* starts)
{
    m_starts = starts;
}

bool JackMidi::send(const std::vector<MidiMessage>& messages)
{
    bool allQueued = true;
    for (auto& message : messages) {
        if (m_output.push(message))
            ++m_queuedCount;
        else
            allQueued = false;
    }
    return allQueued;
}

bool JackMidi::waitUntilSent(std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    auto waitFor = [&](auto condition) {
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    if (!waitFor([&] { return m_sentCount.load() == m_queuedCount.load(); }))
        return false;
    // A reader that feeds this client's input as well reads what was sent a period later.
    auto sentBy = m_periods.load();
    return waitFor([&] { return m_periods.load() >= sentBy + 2; });
}

void JackMidi::process(jack_nframes_t frames) noexcept
{
    readInput(frames);
    writeOutput(frames);
    ++m_periods;
}

void JackMidi::readInput(jack_nframes_t frames) noexcept
{
    auto* buffer = jack_port_get_buffer(JackClient::the().midiInputPort(), frames);
    auto count = jack_midi_get_event_count(buffer);
    auto* starts = m_starts.load();
    bool told = false;
    for (std::uint32_t index = 0; index < count; ++index) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, index) != 0)
            continue;
        m_parser.parseEvent(event.buffer, event.size, event.time, [&](const MidiMessage& message) {
            if (!message.isNoteOn() && !message.isControlChange())
                return;
            MidiInput input { .message = message, .startedTile = std::nullopt };
            auto start = m_routing.tileStartedBy(message);
            if (start && starts && starts->startPlay(*start->player, message.frame))
                input.startedTile = start->tile;
            // When the main thread falls behind, what does not fit is dropped.
            told = m_input.push(input) || told;
        });
    }
    // Waking the delivery thread neither blocks nor allocates.
    if (told)
        sem_post(&m_inputWaiting);
}

void JackMidi::writeOutput(jack_nframes_t frames) noexcept
{
    auto* buffer = jack_port_get_buffer(JackClient::the().midiOutputPort(), frames);
    jack_midi_clear_buffer(buffer);
    MidiMessage message;
    while (m_unsent || m_output.pop(message)) {
        if (m_unsent)
            message = *m_unsent;
        const jack_midi_data_t bytes[] = { message.status, message.data1, message.data2 };
        if (jack_midi_event_write(buffer, 0, bytes, sizeof bytes) != 0) {
            // The buffer is full: the message goes out first in the next period.
            m_unsent = message;
            return;
        }
        m_unsent.reset();
        ++m_sentCount;
    }
}

void JackMidi::deliverInput()
{
    while (true) {
        if (sem_wait(&m_inputWaiting) != 0)
            continue;
        // One delivery at a time is queued: it takes everything received until it runs.
        if (!m_tellingReceiver.exchange(true))
            MainQueue::shared().async([this] { tellReceiver(); });
    }
}

void JackMidi::tellReceiver()
{
    m_tellingReceiver = false;
    std::vector<MidiInput> inputs;
    MidiInput input;
    while (m_input.pop(input))
        inputs.push_back(input);
    if (m_receiver && !inputs.empty())
        m_receiver(inputs);
}

} // namespace tilebeat
