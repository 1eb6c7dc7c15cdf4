#include "platform/link/LinkSync.h"

#include "platform/core/MainQueue.h"

#include <ableton/Link.hpp>
#include <ableton/link/HostTimeFilter.hpp>

namespace tilebeat {

namespace {

// Time that passes beyond what the frames say: the output's clock stalled (a server that froze or
// freewheeled), and the fit of host times to frames starts afresh. Outputs that render a long buffer
// in bursts stay well within it.
constexpr auto stallBeyond = std::chrono::milliseconds(250);

std::chrono::microseconds framesToMicros(std::uint64_t frames, unsigned sampleRate)
{
    return std::chrono::microseconds(static_cast<std::int64_t>(frames * 1'000'000 / sampleRate));
}

// A time on the steady clock as a host time on Link's, by reading both now: the two are different clocks
// (the steady one follows the system's time adjustments).
std::chrono::microseconds onLinksClock(std::int64_t steadyMicros, const ableton::Link::Clock& clock) noexcept
{
    auto steadyNow = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return clock.micros() - (steadyNow - std::chrono::microseconds(steadyMicros));
}

} // namespace

struct LinkSync::Session {
    Session(double beatsPerMinute, unsigned beatsPerBar)
        : link(beatsPerMinute)
        , quantum(beatsPerBar)
    {
    }

    // When the cycle's first frame is rendered, on Link's clock, from the cycle's frame count.
    std::chrono::microseconds fittedHostTime(const CycleTiming&) noexcept;

    ableton::Link link;
    const double quantum;

    // Audio thread only: the host time of each cycle, fitted over the frame counts of the last ones, so
    // that the moment a callback happens to run at does not jitter the grid.
    ableton::link::HostTimeFilter<ableton::Link::Clock> hostTimes;
    std::optional<std::uint64_t> lastFirstFrame;
    unsigned lastSampleRate = 0;
    std::chrono::microseconds lastHostTime {};
    std::chrono::microseconds lastCalledAt {};

    // Main thread only.
    std::function<void(bool rolling)> transportHandler;
    // What tilebeat last told or heard: Link reports tilebeat's own changes back, and a late report of
    // one must not undo a later change.
    bool playing = false;
};

LinkSync::LinkSync(double beatsPerMinute, unsigned beatsPerBar)
    : m_session(std::make_shared<Session>(beatsPerMinute, beatsPerBar))
{
    // Peers' starts and stops come on a thread of Link's; the handler runs on the main thread, and not
    // once the source is gone.
    m_session->link.setStartStopCallback([session = std::weak_ptr(m_session)](bool isPlaying) {
        MainQueue::shared().async([session, isPlaying] {
            // A report that the session has moved past since is stale.
            auto alive = session.lock();
            if (!alive || isPlaying == alive->playing
                || isPlaying != alive->link.captureAppSessionState().isPlaying())
                return;
            alive->playing = isPlaying;
            if (alive->transportHandler)
                alive->transportHandler(isPlaying);
        });
    });
    m_session->link.enable(true);
}

LinkSync::~LinkSync()
{
    m_session->link.enable(false);
}

std::chrono::microseconds LinkSync::Session::fittedHostTime(const CycleTiming& cycle) noexcept
{
    // An output that starts again counts its frames from 0 again, perhaps at another rate.
    auto now = link.clock().micros();
    bool restarted
        = !lastFirstFrame || cycle.firstFrame < *lastFirstFrame || cycle.sampleRate != lastSampleRate;
    if (restarted
        || now - lastCalledAt
            > stallBeyond + framesToMicros(cycle.firstFrame - *lastFirstFrame, cycle.sampleRate))
        hostTimes.reset();
    lastCalledAt = now;
    if (cycle.firstFrame != lastFirstFrame)
        lastHostTime = hostTimes.sampleTimeToHostTime(static_cast<double>(cycle.firstFrame));
    lastFirstFrame = cycle.firstFrame;
    lastSampleRate = cycle.sampleRate;
    return lastHostTime;
}

std::optional<BeatPosition> LinkSync::position(const CycleTiming& cycle) noexcept
{
    auto& session = *m_session;
    if (cycle.sampleRate == 0)
        return std::nullopt;
    // The callback runs a while after the server began its cycle, by as much as the machine keeps it
    // waiting: the server's own time of the cycle is the one its frames keep to.
    auto startedAt = cycle.startMicros != 0 ? onLinksClock(cycle.startMicros, session.link.clock())
                                            : session.fittedHostTime(cycle);
    if (session.link.numPeers() == 0)
        return std::nullopt;

    auto latency = framesToMicros(cycle.latencyFrames, cycle.sampleRate);
    auto state = session.link.captureAudioSessionState();
    return BeatPosition {
        .beat = state.beatAtTime(startedAt + latency, session.quantum),
        .beatsPerFrame = state.tempo() / 60.0 / cycle.sampleRate,
    };
}

SyncSource::Status LinkSync::status() const
{
    auto& link = m_session->link;
    auto peers = static_cast<int>(link.numPeers());
    return { .following = peers > 0, .tempo = link.captureAppSessionState().tempo(), .peers = peers };
}

std::optional<double> LinkSync::beat() const
{
    auto& link = m_session->link;
    if (link.numPeers() == 0)
        return std::nullopt;
    return link.captureAppSessionState().beatAtTime(link.clock().micros(), m_session->quantum);
}

void LinkSync::requestTempo(double beatsPerMinute)
{
    auto& link = m_session->link;
    auto state = link.captureAppSessionState();
    state.setTempo(beatsPerMinute, link.clock().micros());
    link.commitAppSessionState(state);
}

void LinkSync::setTransportHandler(std::function<void(bool rolling)> handler)
{
    m_session->transportHandler = std::move(handler);
}

void LinkSync::shareStartStop(bool share)
{
    m_session->link.enableStartStopSync(share);
}

void LinkSync::announceTransport(bool playing)
{
    auto& session = *m_session;
    session.playing = playing;
    if (!session.link.isStartStopSyncEnabled())
        return;
    auto state = session.link.captureAppSessionState();
    if (state.isPlaying() == playing)
        return;
    state.setIsPlaying(playing, session.link.clock().micros());
    session.link.commitAppSessionState(state);
}

std::int64_t LinkSync::hostMicros()
{
    return ableton::Link::Clock().micros().count();
}

} // namespace tilebeat
