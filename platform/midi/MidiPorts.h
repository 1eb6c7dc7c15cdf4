#pragma once

// MIDI where the audio goes, whichever output carries it: what comes in on the output's MIDI input is
// handed here on the audio thread, before the period it starts in renders; a note-on of a tile starts
// its loop there, at the message's frame, Stop's note-on stops every loop there, and every note-on and
// control change is then told to the main thread, in order. MIDI clock's messages go to the clock port,
// if one is set, and so does the clock it sends. What is sent is taken by the output's MIDI output from
// its next period on, in order.
// The output's MIDI transport calls the audio thread's part, always from one thread; the rest is the
// main thread's.

#include "platform/core/ProcessWide.h"
#include "platform/core/SingleProducerQueue.h"
#include "platform/midi/MidiClockPort.h"
#include "platform/midi/MidiInput.h"
#include "platform/midi/MidiRouting.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <semaphore.h>
#include <thread>
#include <vector>

namespace tilebeat {

// Made by the first output that carries MIDI, and never destroyed: the outputs' transports use it until the
// process ends.
class MidiPorts : public ProcessWide<MidiPorts, Instance::MadeOnFirstUse> {
public:
    // At most this many messages wait for the main thread; the rest are dropped.
    static constexpr std::size_t inputCapacity = 1024;

    // Told on the main thread, with the messages received since it was last told.
    void setReceiver(std::function<void(const std::vector<MidiInput>&)>);
    MidiRouting& routing() { return m_routing; }
    // Where the tiles' loops start and Stop stops them; none leaves both to the main thread. It must be the engine
    // that the output renders, and live as long as the process.
    void setAudioThreadStarts(AudioThreadStarts*);
    // Where MIDI clock goes and comes from; none drops what comes in and sends no clock. Returns once the
    // audio thread no longer uses the one it replaces.
    void setClockPort(MidiClockPort*);

    // Queues the messages for the MIDI output; false when some did not fit and were dropped.
    [[nodiscard]] bool send(const std::vector<MidiMessage>&);
    // Waits until everything sent has gone out and reached the clients that read it, for at most
    // `timeout`; false when it has not (as while the output does not run).
    bool waitUntilSent(std::chrono::milliseconds timeout) const;

    // The audio thread's part. Before each period's input, with its frames and rate.
    void periodBegan(std::uint32_t frames, unsigned sampleRate) noexcept;
    // A message received in the period about to render, at its frame in it.
    void receive(const MidiMessage&) noexcept;
    // Writes what waits to be sent, in order, while `write(const MidiMessage&)` takes it; a message it
    // refuses (its buffer is full) goes first in the next period.
    template<typename Write> void sendWaiting(Write&& write) noexcept
    {
        MidiMessage message;
        while (m_unsent || m_output.pop(message)) {
            if (m_unsent)
                message = *m_unsent;
            if (!write(message)) {
                m_unsent = message;
                return;
            }
            m_unsent.reset();
            ++m_sentCount;
        }
    }
    // Writes the clock port's messages for the output's period of `frames` frames, at their frames, after
    // what `sendWaiting` wrote; one that `write(const MidiMessage&)` refuses is dropped.
    template<typename Write> void sendClock(std::uint32_t frames, unsigned sampleRate, Write&& write) noexcept
    {
        std::array<MidiMessage, MidiClockPort::maxSentInPeriod> messages;
        std::size_t count = 0;
        useClockPort([&](MidiClockPort& port) { count = port.takeToSend(frames, sampleRate, messages); });
        for (std::size_t index = 0; index < count; ++index)
            (void)write(messages[index]);
    }
    // After each period's input and output.
    void periodEnded() noexcept;

private:
    friend ProcessWide;
    MidiPorts();

    template<typename Use> void useClockPort(Use&& use) noexcept
    {
        // Marked in use before it is read, so that `setClockPort` sees whether it may still be.
        m_clockPortInUse.store(true);
        if (auto* port = m_clockPort.load())
            use(*port);
        m_clockPortInUse.store(false);
    }
    void deliverInput();
    void tellReceiver();

    MidiRouting m_routing;
    std::atomic<AudioThreadStarts*> m_starts = nullptr;
    std::atomic<MidiClockPort*> m_clockPort = nullptr;
    std::atomic<bool> m_clockPortInUse = false;
    SingleProducerQueue<MidiInput, inputCapacity + 1> m_input;
    SingleProducerQueue<MidiMessage, 1024> m_output;
    // A message that did not fit in the last period's output.
    std::optional<MidiMessage> m_unsent;
    bool m_toldInPeriod = false;
    std::atomic<std::uint64_t> m_queuedCount = 0;
    std::atomic<std::uint64_t> m_sentCount = 0;
    std::atomic<std::uint64_t> m_periods = 0;

    // The audio thread wakes the delivery thread, which hands the messages to the main thread.
    sem_t m_inputWaiting;
    std::atomic<bool> m_tellingReceiver = false;
    std::thread m_deliveryThread;
    std::function<void(const std::vector<MidiInput>&)> m_receiver;
};

} // namespace tilebeat
