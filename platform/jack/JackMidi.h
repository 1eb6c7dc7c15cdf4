#pragma once

// MIDI on the process's JACK client. What comes in on `midi_in` is read on the audio thread, before
// the period renders: a note-on of a tile starts its loop there, at the event's frame, and every
// note-on and control change is then told to the main thread, in order.
// What is sent goes out on `midi_out` from the next period on, in order. The ports come and go with
// the client, so both survive a restart of the server. Main thread, except where said.

#include "midi/MidiInput.h"
#include "midi/MidiRouting.h"
#include "midi/MidiStreamParser.h"
#include "platform/audio/SingleProducerQueue.h"
#include "platform/jack/JackClient.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <semaphore.h>
#include <thread>
#include <vector>

namespace tilebeat {

class JackMidi final : private JackProcessHandler {
public:
    // At most this many messages wait for the main thread; the rest are dropped.
    static constexpr std::size_t inputCapacity = 1024;

    // Made by the JACK output, which is then where the audio goes.
    static JackMidi& the();
    // Null until the JACK output made it.
    static JackMidi* inUse();

    // Told on the main thread, with the messages received since it was last told.
    void setReceiver(std::function<void(const std::vector<MidiInput>&)>);
    MidiRouting& routing() { return m_routing; }
    // Where the tiles' loops start; none leaves every start to the main thread. It must be the engine
    // that the JACK output renders, and live as long as the process.
    void setAudioThreadStarts(AudioThreadStarts*);

    // Queues the messages for `midi_out`; false when some did not fit and were dropped.
    [[nodiscard]] bool send(const std::vector<MidiMessage>&);
    // Waits until everything sent has gone out and reached the clients that read it, for at most
    // `timeout`; false when it has not (as while the client does not run).
    bool waitUntilSent(std::chrono::milliseconds timeout) const;

private:
    JackMidi();

    // The audio thread's part.
    void process(jack_nframes_t frames) noexcept override;
    void readInput(jack_nframes_t frames) noexcept;
    void writeOutput(jack_nframes_t frames) noexcept;

    void deliverInput();
    void tellReceiver();

    MidiRouting m_routing;
    std::atomic<AudioThreadStarts*> m_starts = nullptr;
    MidiStreamParser m_parser;
    SingleProducerQueue<MidiInput, inputCapacity + 1> m_input;
    SingleProducerQueue<MidiMessage, 1024> m_output;
    // A message that did not fit in the last period's output buffer.
    std::optional<MidiMessage> m_unsent;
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
