#include "tests/link/LinkLaunch.h"

#include "platform/jack/JackOutput.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordedLoop.h"
#include "tests/support/RecordingClient.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

// Two seconds each, longer than the bar at any tempo a test plays: a loop still sounds at the next line.
constexpr std::size_t loopFrames = 88200;
constexpr double loopBeats = 4;
constexpr const char* heardPort = "tilebeat:out_1";

// Link's clock less the JACK server's, from the narrowest of a few brackets of one reading of JACK's
// clock between two of Link's. The two may be different clocks (JACK's follows the system's time
// adjustments, Link's does not), so each start reads them again right after it.
std::int64_t linkLessJackMicros()
{
    std::int64_t difference = 0;
    auto narrowest = std::numeric_limits<std::int64_t>::max();
    for (int reading = 0; reading < 20; ++reading) {
        auto before = LinkSync::hostMicros();
        auto jack = static_cast<std::int64_t>(jack_get_time());
        auto after = LinkSync::hostMicros();
        if (after - before < narrowest) {
            narrowest = after - before;
            difference = (before + after) / 2 - jack;
        }
    }
    return difference;
}

// When recorded frame `frame` leaves the speaker on the server's clock: its cycle's start, plus its place
// in the cycle and the latency at the pace the server's clock gives that cycle.
std::int64_t heardOnJacksClock(const std::vector<RecordingClient::Cycle>& cycles, std::size_t frame,
    std::uint32_t latencyFrames, unsigned periodFrames)
{
    auto after = std::upper_bound(cycles.begin(), cycles.end(), frame,
        [](std::size_t wanted, const RecordingClient::Cycle& cycle) { return wanted < cycle.firstFrame; });
    if (after == cycles.begin())
        throw std::runtime_error("a start lies before the recording's first cycle");
    const auto& cycle = *(after - 1);
    double microsPerFrame = static_cast<double>(cycle.nextUsecs - cycle.startUsecs) / periodFrames;
    auto frames = static_cast<double>(frame - cycle.firstFrame + latencyFrames);
    return static_cast<std::int64_t>(cycle.startUsecs) + std::llround(frames * microsPerFrame);
}

} // namespace

LinkLaunch::LinkLaunch(unsigned periodFrames, double beatsPerMinute)
    : m_server(periodFrames, 44100, JackServer::Priority::RealTime)
    , m_periodFrames(periodFrames)
{
    MainQueue::install(&m_mainQueue);
    m_sync = std::make_unique<LinkSync>(beatsPerMinute, beatsPerBar);
    auto output = JackOutput::open();
    if (output.isError())
        throw std::runtime_error(output.error().message);
    m_engine = std::make_unique<GraphEngine>(m_session, std::move(output.value()));
    m_players = startTwoTones(*m_engine, m_directory.path(), loopFrames, loopBeats, 1.0);
    m_engine->setBeatSource(m_sync.get());
    m_engine->setLaunchGrid({ beatsPerBar, false });
}

LinkLaunch::~LinkLaunch()
{
    m_engine.reset();
    m_sync.reset();
    MainQueue::install(nullptr);
}

std::int64_t LinkLaunch::begun(FilePlayer& player)
{
    if (!eventually(
            [&] {
                m_mainQueue.runPendingTasks();
                return player.isPlaying();
            },
            std::chrono::seconds(10)))
        throw std::runtime_error("a start waiting for Link's bar line never began");
    return linkLessJackMicros();
}

std::optional<LinkLaunch::Starts> LinkLaunch::starts(int count)
{
    constexpr int attempts = 5;
    double barSeconds = beatsPerBar * 60 / m_sync->status().tempo.value_or(120);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        RecordingClient recorder(count * barSeconds + 3);
        recorder.listenTo(heardPort);
        Starts starts { {}, recorder.latencyOf(heardPort) };
        std::vector<std::int64_t> clockDifferences;
        for (int index = 0; index < count; ++index) {
            if (index > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(barSeconds * 0.8 * index / count));
            auto& player = *m_players[static_cast<std::size_t>(index) % 2];
            player.play(0, 0);
            clockDifferences.push_back(begun(player));
        }
        auto begunAt = recorder.recordedFrames();
        eventually([&] { return recorder.recordedFrames() >= begunAt + 8192; });
        recorder.stop();
        m_engine->applyTogether([&] {
            for (auto& player : m_players)
                player->stop();
        });
        // Past the stop's fade, so that the next attempt begins out of silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!recordingKeepsUp)
            return std::nullopt;
        if (recorder.xruns() != 0)
            continue;

        auto recorded = recorder.recorded();
        auto cycles = recorder.cycles();
        std::size_t from = 0;
        for (int index = 0; index < count; ++index) {
            auto& player = *m_players[static_cast<std::size_t>(index) % 2];
            // Found by the loop's own frames past the fade of the one before.
            auto at = findBeginning(recorded, player.audio().left, 0, from);
            if (!at)
                throw std::runtime_error("a start is not in the recording");
            starts.heardAt.push_back(heardOnJacksClock(cycles, *at, starts.latencyFrames, m_periodFrames)
                + clockDifferences[static_cast<std::size_t>(index)]);
            from = *at + 1;
        }
        return starts;
    }
    return std::nullopt;
}

} // namespace tilebeat
