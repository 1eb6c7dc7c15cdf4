/*
 * Carries MIDI between the audio thread and the main thread through two queues, one each way.
 * Input that is not clock is matched against the routing during the period, which may start or
 * stop loops at once, then is queued; the period's end wakes a delivery thread, which has the main
 * queue hand the batch to the receiver. Output is queued here and counted, so that a caller can
 * wait until the audio thread has written it.
 */
#include "platform/midi/MidiPorts.h"

#include "platform/core/MainQueue.h"
#include "platform/core/ThreadName.h"

namespace tilebeat {

MidiPorts::MidiPorts()
{
    // The thread waits on this semaphore, so it must exist before the thread starts.
    sem_init(&m_inputWaiting, 0, 0);
    m_deliveryThread = std::thread([this] {
        nameThisThread("tb-midi-in");
        deliverInput();
    });
}

void MidiPorts::setReceiver(std::function<void(const std::vector<MidiInput>&)> receiver)
{
    m_receiver = std::move(receiver);
}

void MidiPorts::setAudioThreadStarts(AudioThreadStarts* starts)
{
    m_starts = starts;
}

void MidiPorts::setClockPort(MidiClockPort* port)
{
    m_clockPort.store(port);
    // A use that began before the store may still hold the old port; one that begins after it
    // reads the new one.
    while (m_clockPortInUse.load())
        std::this_thread::yield();
}

bool MidiPorts::send(const std::vector<MidiMessage>& messages)
{
    bool allQueued = true;
    for (auto& message : messages) {
        // Only messages that were queued are counted, so a dropped one cannot keep `waitUntilSent`
        // waiting.
        if (m_output.push(message))
            ++m_queuedCount;
        else
            allQueued = false;
    }
    return allQueued;
}

bool MidiPorts::waitUntilSent(std::chrono::milliseconds timeout) const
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
    // A reader that feeds the output's input as well reads what was sent a period later.
    auto sentBy = m_periods.load();
    // The count may be read midway through the period that wrote the last message: from 40, that
    // period's end makes 41 and the next one's 42.
    return waitFor([&] { return m_periods.load() >= sentBy + 2; });
}

void MidiPorts::periodBegan(std::uint32_t frames, unsigned sampleRate) noexcept
{
    useClockPort([&](MidiClockPort& port) { port.periodBegan(frames, sampleRate); });
}

void MidiPorts::receive(const MidiMessage& message) noexcept
{
    if (message.isClock()) {
        useClockPort([&](MidiClockPort& port) { port.receive(message); });
        return;
    }
    // Note-offs end the plays of gated tiles.
    if (!message.isNoteOn() && !message.isNoteOff() && !message.isControlChange())
        return;
    MidiInput input { .message = message, .startedTile = std::nullopt };
    if (auto* starts = m_starts.load()) {
        m_routing.startTile(message, [&](std::size_t tile, PlayerNode& player) {
            if (starts->startPlay(player, message.frame))
                input.startedTile = tile;
        });
        if (m_routing.stopsEverything(message))
            input.stoppedLoops = starts->stopAll(message.frame);
    }
    // When the main thread falls behind, what does not fit is dropped.
    m_toldInPeriod = m_input.push(input) || m_toldInPeriod;
}

void MidiPorts::periodEnded() noexcept
{
    // Waking the delivery thread neither blocks nor allocates.
    if (m_toldInPeriod)
        sem_post(&m_inputWaiting);
    m_toldInPeriod = false;
    ++m_periods;
}

void MidiPorts::deliverInput()
{
    while (true) {
        if (sem_wait(&m_inputWaiting) != 0)
            continue;
        // One delivery at a time is queued: it takes everything received until it runs.
        if (!m_tellingReceiver.exchange(true))
            MainQueue::shared().async([this] { tellReceiver(); });
    }
}

void MidiPorts::tellReceiver()
{
    // Cleared before the queue is drained: a message pushed after the last pop then queues another
    // delivery instead of being left behind.
    m_tellingReceiver = false;
    std::vector<MidiInput> inputs;
    MidiInput input;
    while (m_input.pop(input))
        inputs.push_back(input);
    if (m_receiver && !inputs.empty())
        m_receiver(inputs);
}

} // namespace tilebeat
