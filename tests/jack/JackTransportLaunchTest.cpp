// A quantised start through the engine against the JACK transport: a private server (jackd's dummy
// driver, or a private PipeWire session through its JACK layer), `jack_transport` as the timebase
// master, the engine on its JACK output with the transport as its beat source and its launch grid on
// every bar, and a recording client that hears the output with the master's bars and beats in each cycle.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/jack/JackOutput.h"
#include "platform/jack/JackTransportSync.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackClientsServer.h"
#include "tests/support/RecordedLoop.h"
#include "tests/support/RecordingClient.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TransportMaster.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tilebeat;

namespace {

constexpr double beatsPerMinute = 240;
constexpr unsigned beatsPerBar = 4;

// The parameter: on PipeWire's JACK layer, else on jackd.
class JackTransportLaunchTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!server.start(GetParam(), 256, JackServer::Priority::RealTime))
            GTEST_SKIP() << "runs with PipeWire's libjack";
        MainQueue::install(&mainQueue);
        source = std::make_unique<JackTransportSync>(JackTransportSync::Options {});
        auto output = JackOutput::open();
        ASSERT_FALSE(output.isError()) << output.error().message;
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        // Two seconds each, longer than a bar: A still sounds when B begins.
        players = startTwoTones(*engine, directory.path(), 88200, 4, 1.0);
        engine->setBeatSource(source.get());
        engine->setLaunchGrid({ beatsPerBar, false });
    }
    // The clients leave before the server stops.
    void TearDown() override
    {
        engine.reset();
        source.reset();
        JackClient::shared().close();
        MainQueue::install(nullptr);
    }

    bool untilPlaying(FilePlayer& player)
    {
        return eventually(
            [&] {
                mainQueue.runPendingTasks();
                return player.isPlaying();
            },
            std::chrono::seconds(10));
    }

    JackClientsServer server;
    TemporaryDirectory directory;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<JackTransportSync> source;
    std::unique_ptr<GraphEngine> engine;
    std::vector<std::shared_ptr<FilePlayer>> players;
};

TEST_P(JackTransportLaunchTest, AStartWaitingForTheBarLineBeginsOnTheMastersBarLineWithinATick)
{
    TransportMaster master(beatsPerMinute);
    master.send("play");
    ASSERT_TRUE(eventually([&] { return source->status().following; }));
    constexpr int attempts = 5;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        RecordingClient recorder(6);
        recorder.listenTo("tilebeat:out_1");
        players[0]->play(0, 0);
        ASSERT_TRUE(untilPlaying(*players[0]));
        // A bar is a second: B is asked for inside A's first bar.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        players[1]->play(0, 0);
        EXPECT_TRUE(players[1]->isWaiting());
        ASSERT_TRUE(untilPlaying(*players[1]));
        auto begunAt = recorder.recordedFrames();
        EXPECT_TRUE(eventually([&] { return recorder.recordedFrames() >= begunAt + 8192; }));
        recorder.stop();
        engine->applyTogether([&] {
            for (auto& player : players)
                player->stop();
        });
        // Past the stop's fade, so that the next attempt begins out of silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!recordingKeepsUp)
            GTEST_SKIP() << "the recording cannot keep up";
        // After an xrun what was heard no longer lines up with what was played.
        if (recorder.xruns() != 0)
            continue;

        auto start = findBeginning(recorder.recorded(), players[1]->audio().left, 0, 0);
        ASSERT_TRUE(start) << "B is not in the recording";
        auto cycles = recorder.cycles();
        auto after = std::upper_bound(cycles.begin(), cycles.end(), *start,
            [](std::size_t frame, const RecordingClient::Cycle& cycle) { return frame < cycle.firstFrame; });
        ASSERT_NE(after, cycles.begin());
        const auto& heard = (after - 1)->transport;
        ASSERT_EQ((after - 1)->state, JackTransportRolling);
        ASSERT_NE(heard.valid & JackPositionBBT, 0);
        ASSERT_EQ(heard.beats_per_bar, static_cast<float>(beatsPerBar));
        ASSERT_EQ(heard.beats_per_minute, beatsPerMinute);
        // The master's bars and beats are those of the cycle's first frame; every frame of the cycle
        // sounds with every other client's same frame, so the output's latency moves nothing.
        auto framesIn = static_cast<double>(*start - (after - 1)->firstFrame);
        double ticks = (beatOf(heard) + framesIn * heard.beats_per_minute / 60 / heard.frame_rate)
            * heard.ticks_per_beat;
        double barTicks = beatsPerBar * heard.ticks_per_beat;
        double offTicks = ticks - std::round(ticks / barTicks) * barTicks;
        RecordProperty("ticksFromTheBarLine", std::to_string(offTicks));
        EXPECT_LE(std::abs(offTicks), 1.0) << "B began " << offTicks << " ticks from bar "
                                            << std::lround(ticks / barTicks) + 1 << "'s line";
        return;
    }
    GTEST_SKIP() << "an xrun in every attempt";
}

INSTANTIATE_TEST_SUITE_P(Jackd, JackTransportLaunchTest, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(OnTheJackLayer, JackTransportLaunchTest, testing::Values(true));

} // namespace
