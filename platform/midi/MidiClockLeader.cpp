#include "platform/midi/MidiClockLeader.h"

#include "platform/midi/MidiClockFilter.h"

#include <algorithm>

namespace tilebeat {

namespace {

constexpr auto ticksPerBeat = MidiClockFilter::ticksPerBeat;

} // namespace

MidiClockLeader::MidiClockLeader(MidiPorts& ports, double beatsPerMinute)
    : m_ports(ports)
    , m_tempo(beatsPerMinute)
{
    m_ports.setClockPort(this);
}

MidiClockLeader::~MidiClockLeader()
{
    m_ports.setClockPort(nullptr);
}

std::optional<BeatPosition> MidiClockLeader::position(const CycleTiming&) noexcept
{
    // The clock leaves with the sound it was written with: the beat at the period's first frame is
    // the beat that frame sounds on.
    if (m_sampleRate == 0)
        return std::nullopt;
    return beatAtPeriodStart();
}

BeatPosition MidiClockLeader::beatAtPeriodStart() const noexcept
{
    auto tickFrames = static_cast<double>(m_sampleRate) * 60 / (m_tempo.load() * ticksPerBeat);
    auto ticks
        = static_cast<double>(m_ticksSent) - (m_nextTick - static_cast<double>(m_periodStart)) / tickFrames;
    return BeatPosition { .beat = ticks / ticksPerBeat, .beatsPerFrame = 1 / (tickFrames * ticksPerBeat) };
}

SyncSource::Status MidiClockLeader::status() const
{
    return { .following = true, .tempo = m_tempo.load(), .peers = std::nullopt };
}

void MidiClockLeader::requestTempo(double beatsPerMinute)
{
    if (beatsPerMinute > 0)
        m_tempo = beatsPerMinute;
}

void MidiClockLeader::announceTransport(bool rolling)
{
    m_announcement = rolling ? Announcement::Start : Announcement::Stop;
}

std::size_t MidiClockLeader::takeToSend(
    std::uint32_t frames, unsigned sampleRate, std::span<MidiMessage, maxSentInPeriod> messages) noexcept
{
    if (sampleRate == 0)
        return 0;
    // A server back at another rate starts its frames again, and so does the clock.
    if (sampleRate != m_sampleRate) {
        m_sampleRate = sampleRate;
        m_nextPeriodStart = 0;
        m_nextTick = 0;
        m_ticksSent = 0;
    }
    m_periodStart = m_nextPeriodStart;
    m_nextPeriodStart += frames;
    auto tickFrames = static_cast<double>(sampleRate) * 60 / (m_tempo.load() * ticksPerBeat);
    std::size_t count = 0;
    auto add = [&](std::uint8_t status, std::uint32_t frame) {
        messages[count++] = { .frame = frame, .status = status };
    };
    // Taken only as it was read: the main thread may announce anew meanwhile.
    auto take = [&](Announcement announcement) {
        return m_announcement.compare_exchange_strong(announcement, Announcement::None);
    };
    if (take(Announcement::Stop))
        add(MidiMessage::stopStatus, 0);
    // Room for a Start and its clock; a clock that found no room in the last period goes first in this one.
    while (m_nextTick < static_cast<double>(m_nextPeriodStart) && count + 2 <= messages.size()) {
        auto frame
            = static_cast<std::uint32_t>(std::max(0.0, m_nextTick - static_cast<double>(m_periodStart)));
        if (m_ticksSent % ticksPerBeat == 0 && take(Announcement::Start))
            add(MidiMessage::startStatus, frame);
        add(MidiMessage::clockStatus, frame);
        ++m_ticksSent;
        m_nextTick += tickFrames;
    }
    m_beats.take(beatAtPeriodStart().beat, m_tempo.load());
    return count;
}

} // namespace tilebeat
