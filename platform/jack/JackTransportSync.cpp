#include "platform/jack/JackTransportSync.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace tilebeat {

namespace {

constexpr double ticksPerBeat = 1920;
// A master that has just gone may still hold the role for a moment: leading is offered again this often.
constexpr auto offerInterval = std::chrono::milliseconds(500);
// Longer than any period.
constexpr auto staleReading = std::chrono::milliseconds(250);

bool hasBarsAndBeats(const jack_position_t& position)
{
    auto usable = [](double value) { return std::isfinite(value) && value > 0; };
    return (position.valid & JackPositionBBT) != 0 && usable(position.ticks_per_beat)
        && usable(position.beats_per_bar) && usable(position.beats_per_minute) && position.frame_rate > 0;
}

// Beats since the first beat of the first bar.
double beatOf(const jack_position_t& position)
{
    return (position.bar - 1) * static_cast<double>(position.beats_per_bar) + (position.beat - 1)
        + position.tick / position.ticks_per_beat;
}

// The beat at the cycle's first frame: the bars and beats may be those of a frame that many frames
// before it.
double beatAtCycleStart(const jack_position_t& position)
{
    double beat = beatOf(position);
    if ((position.valid & JackBBTFrameOffset) != 0)
        beat += position.bbt_offset * position.beats_per_minute / 60 / position.frame_rate;
    return beat;
}

// What tilebeat writes, as one number that a reading can be compared with.
std::int64_t tickOf(const jack_position_t& position)
{
    return static_cast<std::int64_t>(std::llround(beatOf(position) * position.ticks_per_beat));
}

std::string tempoText(double beatsPerMinute)
{
    std::array<char, 32> text {};
    auto end
        = std::to_chars(text.data(), text.data() + text.size(), beatsPerMinute, std::chars_format::fixed, 1)
              .ptr;
    return std::string(text.data(), end) + " BPM";
}

} // namespace

JackTransportSync::JackTransportSync(Options options)
    : m_options(options)
    , m_sessionTempo(options.tempo)
{
    JackClient::shared().setTransportFollower(this, m_options.lead);
}

JackTransportSync::~JackTransportSync()
{
    JackClient::shared().setTransportFollower(nullptr, false);
}

void JackTransportSync::read(const JackTransportCycle& cycle) noexcept
{
    const auto& position = cycle.position;
    if (!hasBarsAndBeats(position)) {
        m_beats.take(std::nullopt, 0);
        publish(Reading::NoMaster);
        return;
    }
    bool rolling = cycle.state == JackTransportRolling;
    m_beats.take(
        rolling ? std::optional(beatAtCycleStart(position)) : std::nullopt, position.beats_per_minute);
    m_masterTempo = position.beats_per_minute;
    // PipeWire's JACK layer carries the beat as a floating-point number, which may read a tick short.
    m_readsOwnPosition = m_wrote.load() && std::abs(tickOf(position) - m_writtenTick.load()) <= 1;
    // Following another master, the session tempo is its tempo: tilebeat leads at it once it has gone.
    if (!m_readsOwnPosition)
        m_sessionTempo = position.beats_per_minute;
    publish(rolling ? Reading::Rolling : Reading::Stopped);
}

std::optional<BeatPosition> JackTransportSync::position(const CycleTiming&) noexcept
{
    auto cycle = JackClient::shared().transportInThisCycle();
    if (!cycle || cycle->state != JackTransportRolling || !hasBarsAndBeats(cycle->position))
        return std::nullopt;
    const auto& position = cycle->position;
    return BeatPosition { beatAtCycleStart(position), position.beats_per_minute / 60 / position.frame_rate };
}

void JackTransportSync::publish(Reading reading) noexcept
{
    m_reading = reading;
    m_readAt = std::chrono::steady_clock::now().time_since_epoch().count();
}

JackTransportSync::Reading JackTransportSync::latestReading() const
{
    // The process callback stops with the output, or with the server: its last reading is then old.
    auto readAt = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_readAt.load()));
    return std::chrono::steady_clock::now() - readAt > staleReading ? Reading::None : m_reading.load();
}

SyncSource::Status JackTransportSync::status() const
{
    auto reading = latestReading();
    Status status;
    status.following = reading == Reading::Rolling;
    // Leading, the tempo is the one tilebeat writes, also before the transport rolls and writes it;
    // following, it is the session tempo too.
    if (m_options.lead)
        status.tempo = m_sessionTempo.load();
    else if (auto tempo = m_masterTempo.load(); tempo > 0)
        status.tempo = tempo;
    if (reading == Reading::Stopped || reading == Reading::Rolling) {
        m_master = Master::Present;
    } else if (reading == Reading::NoMaster) {
        if (m_master == Master::Present) {
            logError("the JACK transport's timebase master has gone: playing on at "
                + tempoText(m_masterTempo.load()));
            m_master = Master::Gone;
        }
        auto now = std::chrono::steady_clock::now();
        if (m_options.lead && now - m_lastOffer >= offerInterval) {
            m_lastOffer = now;
            JackClient::shared().offerTimebase();
        }
    }
    return status;
}

void JackTransportSync::requestTempo(double beatsPerMinute)
{
    auto reading = latestReading();
    bool anotherLeads = (reading == Reading::Stopped || reading == Reading::Rolling) && !m_readsOwnPosition;
    if (!m_options.lead || anotherLeads || !std::isfinite(beatsPerMinute) || beatsPerMinute <= 0)
        return;
    m_sessionTempo = beatsPerMinute;
}

void JackTransportSync::writePosition(jack_position_t& position, jack_nframes_t frame, bool moved) noexcept
{
    double tempo = m_sessionTempo.load();
    double beatsPerFrame = tempo / 60 / position.frame_rate;
    // The beats roll on from the last frame written at the tempo they had, also when the role was just
    // taken again or the transport starts where it stopped; a move elsewhere places them as if the
    // tempo had always been this one.
    bool rolledOn = m_anchored && frame >= m_anchorFrame && (!moved || frame == m_anchorFrame);
    double beat
        = rolledOn ? m_anchorBeat + (frame - m_anchorFrame) * m_anchorBeatsPerFrame : frame * beatsPerFrame;
    m_anchored = true;
    m_anchorFrame = frame;
    m_anchorBeat = beat;
    m_anchorBeatsPerFrame = beatsPerFrame;

    double beatsPerBar = std::max(1U, m_options.beatsPerBar);
    double bar = std::floor(beat / beatsPerBar);
    double wholeBeat = std::floor(beat);
    position.valid = JackPositionBBT;
    position.bar = static_cast<std::int32_t>(bar) + 1;
    position.beat = static_cast<std::int32_t>(wholeBeat - bar * beatsPerBar) + 1;
    position.tick = static_cast<std::int32_t>((beat - wholeBeat) * ticksPerBeat);
    position.bar_start_tick = bar * beatsPerBar * ticksPerBeat;
    position.beats_per_bar = static_cast<float>(beatsPerBar);
    position.beat_type = 4;
    position.ticks_per_beat = ticksPerBeat;
    position.beats_per_minute = tempo;
    m_writtenTick = tickOf(position);
    m_wrote = true;
}

std::unique_ptr<SyncSource> makeJackTransportSync(JackTransportSync::Options options)
{
    return std::make_unique<JackTransportSync>(options);
}

} // namespace tilebeat
