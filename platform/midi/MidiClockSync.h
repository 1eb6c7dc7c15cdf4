#pragma once

// Following the MIDI clock that comes in on the output's MIDI input: its tempo, and its beat from its
// song position (Start puts beat 0 at the next clock, which senders send with it). The clock is read
// where the output reads MIDI, on the audio thread, and the beat of a cycle is placed from the frames
// its ticks came at, on the clock of the periods they came in: the cycle that renders after a
// period's input is that period.
// A clock that goes silent while its transport rolls is lost: the tempo and the beat go on as they
// were, the status says it is not followed, and standard error says so once; it is followed again
// when it comes back, also at another tempo. The sender's Start and Continue tell the transport
// handler that it rolls, and its Stop that it stopped; while stopped there is no grid.

#include "platform/midi/MidiClockFilter.h"
#include "platform/midi/MidiClockPort.h"
#include "platform/midi/MidiPorts.h"
#include "platform/sound/BeatSnapshot.h"
#include "platform/sound/SyncSource.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tilebeat {

class MidiClockSync final : public SyncSource, private MidiClockPort {
public:
    // Takes the ports' clock until destroyed. Main thread, with a main queue.
    explicit MidiClockSync(MidiPorts&);
    ~MidiClockSync() override;
    MidiClockSync(const MidiClockSync&) = delete;
    MidiClockSync& operator=(const MidiClockSync&) = delete;

    std::optional<BeatPosition> position(const CycleTiming&) noexcept override;
    Status status() const override;
    // While the clock runs, as the latest period placed it.
    std::optional<double> beat() const override { return m_beats.beat(); }
    // The clock sets the tempo.
    void requestTempo(double) override { }
    void setTransportHandler(std::function<void(bool rolling)>) override;

private:
    void periodBegan(std::uint32_t frames, unsigned sampleRate) noexcept override;
    void receive(const MidiMessage&) noexcept override;
    std::size_t takeToSend(std::uint32_t, unsigned, std::span<MidiMessage, maxSentInPeriod>) noexcept override
    {
        return 0;
    }
    void transportChanged(bool rolling) noexcept;
    // Main thread, a few dozen times a second: tells the transport handler and standard error.
    void watch();
    void tellChanges();

    MidiPorts& m_ports;

    // The audio thread's: the clock, and the frames of the periods its ticks come in.
    MidiClockFilter m_filter;
    unsigned m_sampleRate = 0;
    std::uint64_t m_periodStart = 0;
    std::uint64_t m_nextPeriodStart = 0;

    // Told by the audio thread after each period's input. A tempo of 0 is none yet.
    std::atomic<double> m_tempo = 0;
    std::atomic<bool> m_running = false;
    // The count of the transport's changes, shifted left by one, with the lowest bit set while rolling.
    std::atomic<std::uint64_t> m_transportChanges = 0;
    // The last change was the sender's Stop.
    std::atomic<bool> m_stoppedBySender = false;
    BeatSnapshot m_beats;

    // The main thread's.
    std::function<void(bool rolling)> m_transportHandler;
    std::uint64_t m_transportChangesTold = 0;
    bool m_toldRunning = false;
    // The watch queued on the main queue does nothing once this is gone.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

// The MIDI clock as the sync source: followed, or led (sent at the session tempo) when `lead`.
std::unique_ptr<SyncSource> makeMidiClockSync(MidiPorts&, bool lead, double beatsPerMinute);

} // namespace tilebeat
