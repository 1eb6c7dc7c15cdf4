/*
 * Turns clock ticks into a beat for each cycle on the audio thread and reports to the main thread.
 * Within a period, periodBegan comes first and sets the frame that tick times are counted from,
 * then receive takes each message, then position reads the filter. The filter stays on that
 * thread; tempo, running state and transport changes cross over in atomics. The main thread polls
 * them on a timer that queues itself anew, so the audio thread never calls the handler or writes
 * the log.
 */
#include "platform/midi/MidiClockSync.h"

#include "platform/core/Log.h"
#include "platform/core/MainQueue.h"
#include "platform/midi/MidiClockLeader.h"

#include <chrono>
#include <cstdio>

namespace tilebeat {

namespace {

constexpr std::chrono::milliseconds watchInterval(20);

} // namespace

MidiClockSync::MidiClockSync(MidiPorts& ports)
    : m_ports(ports)
{
    m_ports.setClockPort(this);
    watch();
}

MidiClockSync::~MidiClockSync()
{
    m_ports.setClockPort(nullptr);
}

std::optional<BeatPosition> MidiClockSync::position(const CycleTiming& timing) noexcept
{
    if (m_sampleRate == 0)
        return std::nullopt;
    auto rate = static_cast<double>(m_sampleRate);
    // Reads the beat latencyFrames past the period's start: 480 frames at 48000 Hz and 120 BPM put
    // it 0.02 beats further on.
    auto beat = m_filter.beatAt(static_cast<double>(m_periodStart + timing.latencyFrames) / rate);
    if (!beat)
        return std::nullopt;
    return BeatPosition { .beat = *beat, .beatsPerFrame = *m_filter.beatsPerMinute() / 60 / rate };
}

SyncSource::Status MidiClockSync::status() const
{
    auto tempo = m_tempo.load();
    return { .following = m_running.load(),
        .tempo = tempo > 0 ? std::optional(tempo) : std::nullopt,
        .peers = std::nullopt };
}

void MidiClockSync::setTransportHandler(std::function<void(bool rolling)> handler)
{
    m_transportHandler = std::move(handler);
}

void MidiClockSync::periodBegan(std::uint32_t frames, unsigned sampleRate) noexcept
{
    // A server back at another rate starts its frames again: the clock is heard anew.
    if (sampleRate != m_sampleRate) {
        m_filter = {};
        m_sampleRate = sampleRate;
        m_nextPeriodStart = 0;
    }
    m_periodStart = m_nextPeriodStart;
    m_nextPeriodStart += frames;
    if (auto tempo = m_filter.beatsPerMinute())
        m_tempo = *tempo;
    bool running = sampleRate > 0 && m_filter.isRunningAt(static_cast<double>(m_periodStart) / sampleRate);
    m_running = running;
    // Without a running clock this beat is empty, while position still carries on at the last
    // tempo.
    m_beats.take(running ? m_filter.beatAt(static_cast<double>(m_periodStart) / sampleRate) : std::nullopt,
        m_tempo.load());
}

void MidiClockSync::receive(const MidiMessage& message) noexcept
{
    if (m_sampleRate == 0)
        return;
    switch (message.status) {
    case MidiMessage::clockStatus:
        m_filter.tick(static_cast<double>(m_periodStart + message.frame) / m_sampleRate);
        break;
    case MidiMessage::startStatus:
        m_filter.start();
        transportChanged(true);
        break;
    case MidiMessage::continueStatus:
        m_filter.resume();
        transportChanged(true);
        break;
    case MidiMessage::stopStatus:
        m_filter.stop();
        transportChanged(false);
        break;
    case MidiMessage::songPositionStatus:
        m_filter.moveTo(static_cast<std::uint16_t>(message.data1 | (message.data2 << 7)));
        break;
    default:
        break;
    }
}

void MidiClockSync::transportChanged(bool rolling) noexcept
{
    auto changes = m_transportChanges.load();
    // A repeated Start is not a change; at 0 nothing was told yet, so even a first Stop counts.
    if (changes != 0 && (changes & 1) == (rolling ? 1 : 0))
        return;
    m_stoppedBySender = !rolling;
    // From 0, Start gives 3, Stop 4 and the next Start 7: a Stop and Start between two polls still
    // differ from the value last told.
    m_transportChanges = ((changes >> 1) + 1) << 1 | (rolling ? 1 : 0);
}

void MidiClockSync::watch()
{
    MainQueue::shared().asyncAfter(watchInterval, [this, alive = std::weak_ptr(m_alive)] {
        // The object may be gone by now, so the weak pointer is checked before any member is
        // touched.
        if (alive.expired())
            return;
        tellChanges();
        watch();
    });
}

void MidiClockSync::tellChanges()
{
    auto changes = m_transportChanges.load();
    if (changes != m_transportChangesTold) {
        m_transportChangesTold = changes;
        if (m_transportHandler)
            m_transportHandler(changes & 1);
    }
    bool running = m_running.load();
    // A sender may well stop its clock with its transport: only a clock lost while it rolls is a fault.
    if (m_toldRunning && !running && !m_stoppedBySender.load()) {
        char tempo[32];
        std::snprintf(tempo, sizeof tempo, "%.1f", m_tempo.load());
        logError(std::string("the MIDI clock stopped: playing on at ") + tempo
            + " BPM, and following it again once it is back");
    }
    m_toldRunning = running;
}

std::unique_ptr<SyncSource> makeMidiClockSync(MidiPorts& ports, bool lead, double beatsPerMinute)
{
    // Either one takes the ports' clock when built and clears it when destroyed, so an earlier
    // source must be gone first, or its end would clear the new one's.
    if (lead)
        return std::make_unique<MidiClockLeader>(ports, beatsPerMinute);
    return std::make_unique<MidiClockSync>(ports);
}

} // namespace tilebeat
