#pragma once

// Leading over MIDI clock: 24 clocks a quarter note at the session tempo on the output's MIDI output,
// each at its own frame, and tilebeat's own start and stop as Start and Stop. The beat is the clock's:
// counted from the first clock sent, and Start goes with the clock of the next whole beat, so that
// whoever follows counts the same beats. The clock is written where the output writes MIDI, on the
// audio thread.

#include "platform/midi/MidiClockPort.h"
#include "platform/midi/MidiPorts.h"
#include "platform/sound/BeatSnapshot.h"
#include "platform/sound/SyncSource.h"

#include <atomic>
#include <cstdint>

namespace tilebeat {

class MidiClockLeader final : public SyncSource, private MidiClockPort {
public:
    // Takes the ports' clock until destroyed. Main thread.
    MidiClockLeader(MidiPorts&, double beatsPerMinute);
    ~MidiClockLeader() override;
    MidiClockLeader(const MidiClockLeader&) = delete;
    MidiClockLeader& operator=(const MidiClockLeader&) = delete;

    std::optional<BeatPosition> position(const CycleTiming&) noexcept override;
    Status status() const override;
    // The clock's beat, as the latest period sent it.
    std::optional<double> beat() const override { return m_beats.beat(); }
    void requestTempo(double beatsPerMinute) override;
    // Nothing starts tilebeat: it leads.
    void setTransportHandler(std::function<void(bool rolling)>) override { }
    void announceTransport(bool rolling) override;

private:
    enum class Announcement {
        None,
        Start,
        Stop,
    };

    void periodBegan(std::uint32_t, unsigned) noexcept override { }
    void receive(const MidiMessage&) noexcept override { }
    std::size_t takeToSend(std::uint32_t frames, unsigned sampleRate,
        std::span<MidiMessage, maxSentInPeriod> messages) noexcept override;
    // The clock's beat at the current period's first frame.
    BeatPosition beatAtPeriodStart() const noexcept;

    MidiPorts& m_ports;
    std::atomic<double> m_tempo;
    std::atomic<Announcement> m_announcement = Announcement::None;
    BeatSnapshot m_beats;

    // The audio thread's: the output's frames, the next clock's frame on them, and the clocks sent.
    unsigned m_sampleRate = 0;
    std::uint64_t m_periodStart = 0;
    std::uint64_t m_nextPeriodStart = 0;
    double m_nextTick = 0;
    std::uint64_t m_ticksSent = 0;
};

} // namespace tilebeat
