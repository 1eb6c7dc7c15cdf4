// Quantised starts against the beat grid: on a private dummy JACK server, loop A plays, and loop B, asked
// for at a point spread over A's beat, waits for A's next beat line; a recording client finds where B
// begins (from B's own frames past the fade-in) against where the line falls
// (A's first frame plus whole beats at its rate, to the nearest frame). The anchor is the same switch
// unquantised, a stop of A and a play of B together, in the same run: how far from a line a tap lands.

#include "bench/Figures.h"
#include "bench/Measure.h"
#include "bench/PlayedFrames.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/jack/JackOutput.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RecordedLoop.h"
#include "tests/support/RecordingClient.h"

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tilebeat {

namespace {

constexpr std::array<unsigned, 3> periods { 64, 256, 1024 };
constexpr std::array<double, 4> rates { 0.5, 1.0, 1.5, 2.0 };
constexpr int rounds = 5;
constexpr int switchesPerRound = 10;
// A loop of 2 s, 8 beats at 240 BPM: a beat line every 11025 frames at 1.0x.
constexpr std::size_t loopFrames = 88200;
constexpr double loopBeats = 8;

struct Switches {
    // Frames from each switch to the nearest line of A's grid, quantised, round by round.
    std::vector<std::vector<double>> quantised;
    // The same unquantised: from the switch to A's next line.
    std::vector<double> atOnce;
};

class SwitchRun {
public:
    SwitchRun(const Fixtures& fixtures, unsigned periodFrames, double rate)
        : m_server(periodFrames)
        , m_periodFrames(periodFrames)
        , m_rate(rate)
    {
        MainQueue::install(&m_mainQueue);
        auto output = JackOutput::open();
        if (output.isError())
            throw std::runtime_error(output.error().message);
        m_engine = std::make_unique<GraphEngine>(m_session, std::move(output.value()));
        m_players = startTwoTones(*m_engine, fixtures.scratch(), loopFrames, loopBeats, rate);
        m_aReads = framesPlayedAtRest(*m_players[0], rate);
        m_bReads = framesPlayedAtRest(*m_players[1], rate);
    }
    ~SwitchRun()
    {
        m_engine.reset();
        MainQueue::install(nullptr);
    }
    SwitchRun(const SwitchRun&) = delete;
    SwitchRun& operator=(const SwitchRun&) = delete;

    // From each switch (the first frame that is no longer A) to A's grid: the nearest line, or the next.
    // A switch whose recording had an xrun is played again, a few times at most, and counted.
    std::vector<double> offsets(bool quantised)
    {
        constexpr int attempts = 5;
        m_engine->setLaunchGrid({ quantised ? 1u : 0u, false });
        std::vector<double> found;
        for (int index = 0; index < switchesPerRound; ++index) {
            // Spread over A's second beat.
            double after = 1 + (index + 0.5) / switchesPerRound;
            for (int attempt = 0; attempt < attempts; ++attempt) {
                if (auto offset = switchOffset(quantised, after)) {
                    found.push_back(*offset);
                    break;
                }
                ++m_setAside;
            }
        }
        return found;
    }

    // The switches played again because the server had an xrun in them.
    int setAside() const { return m_setAside; }

private:
    // One switch, asked for `afterBeats` of A's beats into its play: from where B begins to A's grid;
    // none when the server had an xrun meanwhile, after which the recording no longer lines up with what
    // was played.
    std::optional<double> switchOffset(bool quantised, double afterBeats)
    {
        double beatFrames = loopFrames / loopBeats / m_rate;
        double beatSeconds = beatFrames / 44100;
        RecordingClient recorder(3 * beatSeconds + 1);
        recorder.listenTo("tilebeat:out_1");
        // A few cycles past the connection, so that the recording hears A from its first frame.
        eventually([&] { return recorder.recordedFrames() >= 4 * m_periodFrames; });
        m_players[0]->play(0, 0);
        eventually([&] { return m_players[0]->isPlaying(); });
        std::this_thread::sleep_for(std::chrono::duration<double>(beatSeconds * afterBeats));
        m_engine->applyTogether([&] {
            if (!quantised)
                m_players[0]->stop();
            m_players[1]->play(0, 0);
        });
        eventually([&] {
            m_mainQueue.runPendingTasks();
            return m_players[1]->isPlaying();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_engine->applyTogether([&] {
            for (auto& player : m_players)
                player->stop();
        });
        // Past the stop's fade, so that A begins again out of silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        recorder.stop();
        if (recorder.xruns() != 0)
            return std::nullopt;
        auto recorded = recorder.recorded();
        auto aAt = findStart(recorded, m_aReads);
        if (!aAt)
            throw std::runtime_error("loop A's start is not in the recording");
        // B is found by its own frames past the fade, so that a dropout under A does not look like B.
        auto bAt = findBeginning(recorded, m_bReads, 0, *aAt);
        if (!bAt)
            throw std::runtime_error("loop B's start is not in the recording");
        double sinceA = static_cast<double>(*bAt - *aAt);
        double line = quantised ? std::round(sinceA / beatFrames) : std::ceil(sinceA / beatFrames);
        return std::abs(sinceA - std::round(line * beatFrames));
    }

    JackServer m_server;
    unsigned m_periodFrames;
    double m_rate;
    PolledMainQueue m_mainQueue;
    LinuxAudioSession m_session;
    std::unique_ptr<GraphEngine> m_engine;
    std::vector<std::shared_ptr<FilePlayer>> m_players;
    std::vector<float> m_aReads;
    std::vector<float> m_bReads;
    int m_setAside = 0;
};

} // namespace

std::vector<Finding> measureQuantisedStart(const Fixtures& fixtures)
{
    std::vector<Finding> findings;
    for (auto periodFrames : periods) {
        for (auto rate : rates) {
            SwitchRun run(fixtures, periodFrames, rate);
            std::vector<double> worsts;
            std::size_t measured = 0;
            for (int round = 0; round < rounds; ++round) {
                auto offsets = run.offsets(true);
                measured += offsets.size();
                if (!offsets.empty())
                    worsts.push_back(*std::max_element(offsets.begin(), offsets.end()));
            }
            if (worsts.empty())
                throw std::runtime_error("every quantised switch had an xrun");
            double worst = *std::max_element(worsts.begin(), worsts.end());
            int setAside = run.setAside();
            auto atOnce = run.offsets(false);
            findings.push_back({ "26 quantised start",
                "period " + std::to_string(periodFrames) + ", rate " + rateText(rate) + ", worst of "
                    + std::to_string(measured) + " (median of the " + std::to_string(rounds)
                    + " rounds' worsts: " + std::to_string(static_cast<long>(median(worsts))) + "; "
                    + std::to_string(setAside) + " played again for an xrun)",
                { worst, "frames" }, "unquantised, to the next line (median)",
                Measurement { median(atOnce), "frames" }, std::nullopt, "0 frames", worst == 0 });
        }
    }
    return findings;
}

} // namespace tilebeat
