// The JACK transport as a sync source, on a private server (jackd's dummy driver, or a private PipeWire
// session through its JACK layer): `jack_transport` as the timebase master, a recording client that
// reads the transport in each cycle, and tilebeat's JACK output reading the source's grid in its process
// callback, as the engine reads its beat source.

#include "platform/jack/JackTransportSync.h"

#include "platform/jack/JackLibrary.h"
#include "platform/jack/JackOutput.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/GridReader.h"
#include "tests/support/JackClientsServer.h"
#include "tests/support/RecordingClient.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TransportMaster.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <thread>

using namespace tilebeat;

namespace {

// Beat differences are multiplied by this before they are compared, so the tolerances below are in
// ticks: 1e-6 is a millionth of a tick, 1 a whole one.
constexpr double ticksPerBeat = 1920;

// The bar, beat and tempo fields of a position mean something only when this bit is set, so the
// tests ask here before they read them.
bool hasBarsAndBeats(const RecordingClient::Cycle& cycle)
{
    return (cycle.transport.valid & JackPositionBBT) != 0;
}

// One command from a jack_transport that has ended by the time this returns. The assertion leaves
// this helper alone: the calling test is marked as failed but runs on.
void transport(const char* command)
{
    auto outcome = runCommand(std::string("echo ") + command + " | " + boundedJackTool + "jack_transport");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
}

// A timebase master that writes the same bars and beats in every cycle, whatever they hold.
class WritingMaster {
public:
    explicit WritingMaster(const jack_position_t& written)
        : m_written(written)
        , m_client(openJackClient("writing-master"))
    {
        // A constructor cannot use ASSERT, so it throws to fail the test. The destructor does not
        // run then, which is why it can use the client without a check.
        if (!m_client)
            throw std::runtime_error("no writing master");
        // The callback is set before activation, so the first cycles can already carry the values.
        // The 0 asks for the role unconditionally, replacing a master that is there. JACK keeps
        // `this`, so the object must stay where it is, hence no copies.
        jack_set_timebase_callback(m_client, 0, write, this);
        jack_activate(m_client);
    }
    ~WritingMaster()
    {
        // After deactivation JACK calls `write` no more, so nothing reads `m_written` while the
        // object goes away.
        jack_deactivate(m_client);
        closeJackClient(m_client);
    }
    WritingMaster(const WritingMaster&) = delete;
    WritingMaster& operator=(const WritingMaster&) = delete;

private:
    // Runs on JACK's thread, without a lock, since `m_written` does not change once the
    // constructor has set it. The state and the frame are ignored: the bar stands still even while
    // the transport rolls.
    static void write(jack_transport_state_t, jack_nframes_t, jack_position_t* position, int, void* master)
    {
        const auto& written = static_cast<WritingMaster*>(master)->m_written;
        // Assigned rather than or-ed in, so bars and beats are the one thing marked valid.
        position->valid = JackPositionBBT;
        position->bar = written.bar;
        position->beat = written.beat;
        position->tick = written.tick;
        position->beats_per_bar = written.beats_per_bar;
        position->ticks_per_beat = written.ticks_per_beat;
        position->beats_per_minute = written.beats_per_minute;
    }

    // A copy, so the caller's position need not outlive the master. Declared before the client, it
    // is filled before the callback can be registered.
    jack_position_t m_written;
    jack_client_t* m_client;
};

// The parameter: on PipeWire's JACK layer, else on jackd.
class JackTransportSyncTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once, but GoogleTest still runs TearDown, which therefore has
        // to cope with members that were never made.
        if (!server.start(GetParam(), 1024))
            GTEST_SKIP() << "runs with PipeWire's libjack";
        MainQueue::install(&mainQueue);
    }
    // The clients leave before the server stops.
    void TearDown() override
    {
        recorder.reset();
        // There is no output after a skip, or in the test that opens the client by itself.
        // Otherwise it stops first, because its process callback reads the grid, and through it
        // the source, which is reset below.
        if (output)
            output->stop();
        output.reset();
        source.reset();
        JackClient::shared().close();
        // The queue is a member of the fixture, so it is uninstalled before it is destroyed.
        MainQueue::install(nullptr);
    }

    // The order matters: the grid reader needs the source and the rate the opened output reports,
    // and the output needs the grid reader when it starts. A failed assertion here returns to the
    // test, which goes on.
    void start(JackTransportSync::Options options = {})
    {
        source = std::make_unique<JackTransportSync>(options);
        auto opened = JackOutput::open();
        ASSERT_FALSE(opened.isError()) << opened.error().message;
        output = std::move(opened.value());
        sampleRate = output->sampleRate();
        grid = std::make_unique<GridReader>(*source, sampleRate);
        ASSERT_FALSE(output->start(*grid, 256).has_value());
    }

    bool followsAt(double tempo)
    {
        // Both answers come from one status, so they belong to the same moment. The tempo is
        // compared exactly, which works for the whole numbers the tests use.
        auto status = source->status();
        return status.following && status.tempo == tempo;
    }

    // The recorder's cycles from now on, after `duration`, each with tilebeat's same cycle.
    std::vector<std::pair<RecordingClient::Cycle, GridReader::Cycle>> record(
        std::chrono::milliseconds duration)
    {
        recorder = std::make_unique<RecordingClient>(10);
        std::this_thread::sleep_for(duration);
        recorder->stop();
        auto recorded = recorder->cycles();
        // The grid's cycles are read after the recorder has stopped, so they can reach as far as
        // its last one. Equal sizes mean that each recorded cycle found its partner. EXPECT is
        // used since ASSERT cannot return from a function with a result.
        auto same = sameCycles(recorded, grid->cycles());
        EXPECT_EQ(same.size(), recorded.size()) << "tilebeat missed cycles";
        return same;
    }

    JackClientsServer server;
    PolledMainQueue mainQueue;
    std::unique_ptr<JackTransportSync> source;
    std::unique_ptr<OutputDriver> output;
    // The output calls this from its process callback. Members are destroyed in reverse order,
    // which would take the grid before the output, so TearDown resets the output explicitly.
    std::unique_ptr<GridReader> grid;
    std::unique_ptr<RecordingClient> recorder;
    // Zero until `start` has opened the output; a test that divides by it has to call `start`
    // first.
    unsigned sampleRate = 0;
};

TEST_P(JackTransportSyncTest, EachRollingCycleGivesTheMastersBeatToTheTickAndItsBarLines)
{
    start();
    // A bar a second, so that the recording crosses a few bar lines.
    TransportMaster master(240);
    master.send("play");
    ASSERT_TRUE(eventually([&] { return followsAt(240); }));
    auto cycles = record(std::chrono::milliseconds(3500));

    std::size_t barLines = 0;
    std::optional<int> lastBar;
    for (auto& [heard, tilebeats] : cycles) {
        ASSERT_TRUE(heard.state == JackTransportRolling && hasBarsAndBeats(heard));
        ASSERT_TRUE(tilebeats.position) << "no grid at transport frame " << heard.transport.frame;
        EXPECT_NEAR(tilebeats.position->beat * ticksPerBeat, beatOf(heard.transport) * ticksPerBeat, 1e-6)
            << "at transport frame " << heard.transport.frame;
        // 240 BPM is 4 beats a second, so at a rate of 48000, for example, a frame is 1/12000 of a
        // beat.
        EXPECT_DOUBLE_EQ(tilebeats.position->beatsPerFrame, 240.0 / 60 / sampleRate);
        // Bar lines fall on whole multiples of the master's beats per bar.
        auto bar = static_cast<int>(std::floor(tilebeats.position->beat / heard.transport.beats_per_bar));
        // The source counts beats from 0, JACK counts bars from 1: beat 9.5 with 4 beats to the
        // bar gives floor(9.5 / 4) = 2, which is the master's bar 3.
        EXPECT_EQ(bar, heard.transport.bar - 1);
        // The first cycle has no bar before it, so it sets `lastBar` without counting a line.
        if (lastBar && bar != *lastBar)
            ++barLines;
        lastBar = bar;
    }
    // Three and a half seconds at a bar a second cross at least three lines, so two leaves some
    // room.
    EXPECT_GE(barLines, 2U);
    // Keeps the loop from passing on a nearly empty recording. At 1024 frames and a rate of 48000,
    // 3.5 seconds are about 164 cycles.
    EXPECT_GE(cycles.size(), 100U);
}

TEST_P(JackTransportSyncTest, TheBeatIndicatorShowsTheMastersBeatWhileTheTransportRolls)
{
    start();
    TransportMaster master(240);
    master.send("play");
    ASSERT_TRUE(eventually([&] { return followsAt(240); }));
    auto* reader = openJackClient("beat-reader");
    ASSERT_NE(reader, nullptr);
    jack_activate(reader);
    for (int reading = 0; reading < 10; ++reading) {
        jack_position_t position {};
        auto state = jack_transport_query(reader, &position);
        auto beat = source->beat();
        ASSERT_EQ(state, JackTransportRolling);
        ASSERT_TRUE(beat);
        // The reader sees the cycle's start; the indicator rolls on from there: at most a period on
        // (a tenth of a beat at 1024 frames), and a little for a busy machine.
        EXPECT_NEAR(*beat, beatOf(position), 0.2);
        // At 4 beats a second this is 0.28 of a beat, so the ten readings are spread over about
        // two and a half beats.
        std::this_thread::sleep_for(std::chrono::milliseconds(70));
    }
    jack_deactivate(reader);
    closeJackClient(reader);
    master.send("stop");
    EXPECT_TRUE(eventually([&] { return !source->beat(); }));
}

TEST_P(JackTransportSyncTest, AStoppedTransportOrOneWithoutAMasterGivesNoGrid)
{
    start();
    transport("play");
    for (auto& [heard, tilebeats] : record(std::chrono::milliseconds(300)))
        EXPECT_FALSE(tilebeats.position) << "a grid without a master, state " << heard.state;
    EXPECT_FALSE(source->status().following);

    TransportMaster master(120);
    // No second `play` is sent: the transport still rolls from the first one, and the master's
    // bars and beats were all that was missing.
    ASSERT_TRUE(eventually([&] { return followsAt(120); }));
    master.send("stop");
    ASSERT_TRUE(eventually([&] { return !source->status().following; }));
    for (auto& [heard, tilebeats] : record(std::chrono::milliseconds(300))) {
        EXPECT_TRUE(hasBarsAndBeats(heard));
        EXPECT_FALSE(tilebeats.position) << "a grid while stopped";
    }
    // Stopping ends the following but keeps the last tempo.
    EXPECT_EQ(source->status().tempo, 120);
}

TEST_P(JackTransportSyncTest, BarsAndBeatsThatMakeNoGridGiveNone)
{
    start();
    transport("play");
    // Bar, beat and tick are ordinary values, so a missing grid can be put down to the three
    // numbers passed in.
    auto bars = [](double beatsPerMinute, double ticks, float beatsPerBar) {
        jack_position_t position {};
        position.bar = 3;
        position.beat = 2;
        position.tick = 10;
        position.beats_per_minute = beatsPerMinute;
        position.ticks_per_beat = ticks;
        position.beats_per_bar = beatsPerBar;
        return position;
    };
    // Each case spoils one number and leaves the other two usable, so that no check can hide
    // behind another.
    const jack_position_t cases[] = {
        bars(std::numeric_limits<double>::infinity(), 1920, 4),
        bars(std::numeric_limits<double>::quiet_NaN(), 1920, 4),
        bars(0, 1920, 4),
        bars(-120, 1920, 4),
        bars(120, 0, 4),
        bars(120, std::numeric_limits<double>::quiet_NaN(), 4),
        bars(120, 1920, 0),
        bars(120, 1920, std::numeric_limits<float>::infinity()),
    };
    for (const auto& written : cases) {
        // PipeWire's JACK layer carries no ticks per beat: its readers always see 1920.
        if (GetParam() && written.ticks_per_beat != 1920)
            continue;
        // Made anew for each case and closed at the end of the round, which frees the role for the
        // next one.
        WritingMaster master(written);
        auto heard = [&] {
            auto cycles = record(std::chrono::milliseconds(100));
            return !cycles.empty() && hasBarsAndBeats(cycles.back().first);
        };
        // Without this wait the check below could pass merely because no bars and beats had
        // arrived yet. The recording that is judged starts after the master has been heard.
        ASSERT_TRUE(eventually(heard)) << "the master did not write";
        for (auto& [_, tilebeats] : record(std::chrono::milliseconds(100)))
            EXPECT_FALSE(tilebeats.position)
                << "a grid at " << written.beats_per_minute << " BPM, " << written.ticks_per_beat
                << " ticks per beat, " << written.beats_per_bar << " beats per bar";
        EXPECT_FALSE(source->status().following);
    }
}

TEST_P(JackTransportSyncTest, TheMastersTempoIsFollowedAndTempoMovesAreIgnored)
{
    start();
    TransportMaster master(100);
    master.send("play");
    ASSERT_TRUE(eventually([&] { return followsAt(100); }));
    master.send("tempo 140");
    ASSERT_TRUE(eventually([&] { return followsAt(140); }));
    // Another client is the master here, so the request must change neither the grid nor the
    // status.
    source->requestTempo(90);
    auto cycles = record(std::chrono::milliseconds(300));
    ASSERT_FALSE(cycles.empty());
    for (auto& [heard, tilebeats] : cycles) {
        EXPECT_EQ(heard.transport.beats_per_minute, 140);
        ASSERT_TRUE(tilebeats.position);
        EXPECT_DOUBLE_EQ(tilebeats.position->beatsPerFrame, 140.0 / 60 / sampleRate);
    }
    EXPECT_TRUE(followsAt(140));
}

TEST_P(JackTransportSyncTest, AMasterThatQuitsLeavesItsTempoSaidOnceAndOneThatComesBackIsFollowed)
{
    start();
    // Captured from before the master appears, so the comparison at the end covers the whole
    // course: found, gone and found again.
    testing::internal::CaptureStderr();
    {
        TransportMaster master(133);
        master.send("play");
        ASSERT_TRUE(eventually([&] { return followsAt(133); }));
    }
    EXPECT_TRUE(eventually([&] { return !source->status().following; }));
    // Reading the status repeatedly must neither lose the tempo nor repeat the message, which the
    // exact comparison at the end would show.
    for (int poll = 0; poll < 20; ++poll) {
        EXPECT_EQ(source->status().tempo, 133);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& [heard, tilebeats] : record(std::chrono::milliseconds(200))) {
        // The transport rolls on without its master; it is the missing bars and beats that end the
        // grid.
        EXPECT_EQ(heard.state, JackTransportRolling);
        EXPECT_FALSE(tilebeats.position);
    }

    TransportMaster again(90);
    EXPECT_TRUE(eventually([&] { return followsAt(90); }));
    auto said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "tilebeat: the JACK transport's timebase master has gone: playing on at 133.0 BPM\n");
}

TEST_P(JackTransportSyncTest, TheTempoIsFollowedWhileNothingAsksForTheGrid)
{
    // As when no launch waits for a line, or the output is not JACK and the client serves the
    // inter-app service alone.
    source = std::make_unique<JackTransportSync>(JackTransportSync::Options {});
    auto& client = JackClient::shared();
    // No JackOutput is opened in this test, so it has to open and activate the shared client
    // itself, in that order.
    ASSERT_FALSE(client.open().has_value());
    ASSERT_FALSE(client.activate().has_value());
    TransportMaster master(96);
    master.send("play");
    EXPECT_TRUE(eventually([&] { return followsAt(96); }));
}

TEST_P(JackTransportSyncTest, AStoppedOutputFollowsNoLongerWithoutSayingTheMasterHasGone)
{
    start();
    testing::internal::CaptureStderr();
    TransportMaster master(120);
    master.send("play");
    ASSERT_TRUE(eventually([&] { return followsAt(120); }));
    ASSERT_TRUE(source->beat());
    // The master is still there and rolling; what ends is tilebeat's own cycles. That is why the
    // captured output must stay empty.
    output->stop();
    EXPECT_TRUE(eventually([&] { return !source->status().following; }));
    EXPECT_FALSE(source->beat()) << "the beat indicator goes on without cycles";
    EXPECT_EQ(source->status().tempo, 120);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_P(JackTransportSyncTest, LeadingWritesBarsAndBeatsFromTheFramesAtTheSessionTempo)
{
    start({ .lead = true, .beatsPerBar = 3, .tempo = 100 });
    transport("play");
    ASSERT_TRUE(eventually([&] { return followsAt(100); }));
    // Not through `record`, because the tempo has to move in the middle of the recording.
    recorder = std::make_unique<RecordingClient>(10);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    source->requestTempo(130);
    ASSERT_TRUE(eventually([&] { return followsAt(130); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    recorder->stop();

    auto cycles = recorder->cycles();
    ASSERT_GE(cycles.size(), 20U);
    // Whole ticks are written; PipeWire's JACK layer carries the beat as a floating-point number, and
    // may read it back a tick short.
    double ticks = GetParam() ? 2 : 1;
    bool tempoMoved = false;
    for (std::size_t index = 0; index < cycles.size(); ++index) {
        const auto& position = cycles[index].transport;
        ASSERT_TRUE(hasBarsAndBeats(cycles[index]));
        EXPECT_EQ(position.beats_per_bar, 3);
        EXPECT_EQ(position.ticks_per_beat, ticksPerBeat);
        ASSERT_TRUE(position.beats_per_minute == 100 || position.beats_per_minute == 130);
        // Once set it stays set, so the check from frame 0 covers just the cycles before the move.
        tempoMoved = tempoMoved || position.beats_per_minute == 130;
        // From the transport's start at frame 0, at 100 BPM until the move.
        if (!tempoMoved) {
            // One second after frame 0, 100 BPM gives 100 / 60 * 1920 = 3200 ticks.
            EXPECT_NEAR(beatOf(position) * ticksPerBeat,
                position.frame * 100.0 / 60 / sampleRate * ticksPerBeat, ticks)
                << "at frame " << position.frame;
        }
        // The beats go on across the move, each cycle at the tempo written for it.
        if (index > 0) {
            const auto& before = cycles[index - 1].transport;
            // The tempo is the earlier cycle's, as that one was in force over these frames. For
            // example, 1024 frames at 100 BPM and a rate of 48000 are 68.27 ticks, and the
            // tolerance takes up the fraction.
            double rolled = (position.frame - before.frame) * before.beats_per_minute / 60 / sampleRate;
            EXPECT_NEAR((beatOf(position) - beatOf(before)) * ticksPerBeat, rolled * ticksPerBeat, ticks)
                << "at frame " << position.frame;
        }
    }
    EXPECT_TRUE(tempoMoved);
}

TEST_P(JackTransportSyncTest, AMasterThereFirstKeepsTheRoleAndTilebeatLeadsAtItsTempoOnceItQuits)
{
    // Optional, so that the test can make the master quit halfway through.
    std::optional<TransportMaster> master(std::in_place, 90);
    {
        RecordingClient watcher(1);
        // The master must be writing before tilebeat starts with `lead`, or tilebeat might find
        // the role free and take it.
        ASSERT_TRUE(eventually([&] {
            auto cycles = watcher.cycles();
            return !cycles.empty() && hasBarsAndBeats(cycles.back());
        }));
    }
    // The session's 120 differs from the master's 90, so the tempo tilebeat leads at later shows
    // which of the two it took.
    start({ .lead = true, .tempo = 120 });
    // On PipeWire's JACK layer the `play` of a jack_transport that came before tilebeat's client did not
    // roll the transport; a new one's does.
    transport("play");
    ASSERT_TRUE(eventually([&] { return followsAt(90); }));
    source->requestTempo(150);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(followsAt(90));

    master.reset();
    // The gap has to be seen first; otherwise the next wait could be met by a status from before
    // the master quit.
    ASSERT_TRUE(eventually([&] { return !source->status().following; }));
    ASSERT_TRUE(eventually([&] { return followsAt(90); }));
    for (auto& [heard, tilebeats] : record(std::chrono::milliseconds(200))) {
        EXPECT_TRUE(hasBarsAndBeats(heard));
        EXPECT_EQ(heard.transport.beats_per_minute, 90);
        EXPECT_TRUE(tilebeats.position);
    }
    // The same request that was ignored under the other master takes effect now that tilebeat
    // leads.
    source->requestTempo(150);
    EXPECT_TRUE(eventually([&] { return followsAt(150); }));
}

// The parameter picks the server, so each test runs once on jackd and once on PipeWire's layer,
// where it may be skipped.
INSTANTIATE_TEST_SUITE_P(Jackd, JackTransportSyncTest, testing::Values(false));
INSTANTIATE_TEST_SUITE_P(OnTheJackLayer, JackTransportSyncTest, testing::Values(true));

} // namespace
