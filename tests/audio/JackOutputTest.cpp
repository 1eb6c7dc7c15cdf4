// The engine on the JACK output, against a private dummy server, heard by a recording client.

#include "platform/jack/JackOutput.h"

#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RecordedLoop.h"
#include "tests/support/RecordingClient.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// Half a second and 99 frames, 22149 in all. That is 21 periods of 1024 and 645 frames more, so
// the loop ends inside a period and its last part is tested too.
constexpr std::size_t loopFrames = 44100 / 2 + 99;

// Where `loop` starts in `recorded`, if it is there whole.
std::optional<std::size_t> findLoop(const std::vector<float>& recorded, const std::vector<float>& loop)
{
    // Adding on the left avoids subtracting unsigned sizes, which would wrap when the recording is
    // shorter than the loop. With 5 recorded samples and a loop of 3, the starts tried are 0, 1
    // and 2. The samples have to be equal exactly.
    for (std::size_t start = 0; start + loop.size() <= recorded.size(); ++start) {
        if (std::equal(loop.begin(), loop.end(), recorded.begin() + static_cast<std::ptrdiff_t>(start)))
            return start;
    }
    return std::nullopt;
}

// Plays one mp3 loop through the engine into a private JACK server. The tests listen with a client
// of their own, or stop and start the server and run the main queue by hand to let the engine
// react.
class JackOutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        MainQueue::install(&mainQueue);
        writeMp3(directory.path() / "s1.mp3", sine(1000, loopFrames));
        auto output = JackOutput::open();
        ASSERT_FALSE(output.isError()) << output.error().message;
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        auto nodes = startOneLoop(*engine, directory.path() / "s1.mp3");
        player = nodes.player;
        timePitch = nodes.timePitch;
    }
    void TearDown() override
    {
        // The engine goes while the main queue is still installed. The server, as the first
        // member, outlives both.
        engine.reset();
        MainQueue::install(nullptr);
    }

    // Plays the loop and checks that the recording client heard all of it, bit for bit.
    void playAndHear()
    {
        // The recorder is connected before the play begins, or it could miss the first frames and
        // the whole loop would not be found.
        RecordingClient recorder;
        recorder.listenTo("tilebeat:out_1");
        player->play(0, 0);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(eventually([&] { return !player->isPlaying(); }));
        // Two periods more, for the last one to reach the recorder.
        auto endedAt = recorder.recordedFrames();
        EXPECT_TRUE(eventually([&] { return recorder.recordedFrames() >= endedAt + 2048; }));
        auto decoded = decodeMp3((directory.path() / "s1.mp3").string(), 44100);
        ASSERT_FALSE(decoded.isError());
        // The exact comparison needs a recording without gaps, so it is made only where recording
        // keeps up. That the play ends is checked in either case.
        if (recordingKeepsUp) {
            EXPECT_TRUE(findLoop(recorder.recorded(), decoded.value().left).has_value());
        }
    }

    JackServer server;
    TemporaryDirectory directory;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<GraphEngine> engine;
    std::shared_ptr<PlayerNode> player;
    std::shared_ptr<TimePitchNode> timePitch;
};

TEST_F(JackOutputTest, PlaysTheLoopIntoTheClientsPortsAtTheServersPeriod)
{
    EXPECT_EQ(engine->output().name(), "JACK");
    EXPECT_EQ(engine->output().periodFrames(), 1024u);
    EXPECT_EQ(engine->sampleRate(), 44100u);
    playAndHear();
}

// What the server says of the port, which reaches the dummy driver's playback ports.
TEST_F(JackOutputTest, ReportsThePlaybackLatencyTheServerGivesItsPort)
{
    auto listed = runCommand(std::string(boundedJackTool) + "jack_lsp -l tilebeat:out_1").output;
    auto stated = listed.find("port playback latency = [ ");
    ASSERT_NE(stated, std::string::npos) << listed;
    // The searched text is 26 characters long, so the number begins right after it. stoul stops at
    // the first character that is not a digit and so takes the first of the numbers in the
    // brackets.
    auto latency = static_cast<std::uint32_t>(std::stoul(listed.substr(stated + 26)));
    EXPECT_GE(latency, 1024u) << "the dummy driver's playback ports delay at least a period";
    // The engine may learn its latency later than the server states it, so the two are compared
    // until they agree.
    EXPECT_TRUE(eventually([&] { return engine->output().latencyFrames() == latency; }))
        << engine->output().latencyFrames() << " frames, where the server says " << latency;
}

TEST_F(JackOutputTest, StartsAgainByItselfWhenTheServerComesBack)
{
    // The loop lasts about half a second and is started just before the server stops, so that the
    // engine goes down during a play.
    player->play(0, 0);
    server.stop();
    EXPECT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        return !engine->isRunning();
    }));
    EXPECT_FALSE(player->isPlaying());

    server.start();
    EXPECT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        return engine->isRunning();
    }));
    // The same engine and player are used as before the restart, without being set up again.
    playAndHear();
}

TEST_F(JackOutputTest, AStopThroughTheLibraryEndsTheRestarts)
{
    ASSERT_FALSE(engine->stop().has_value());
    EXPECT_FALSE(session.isActive());
    server.stop();
    server.start();
    // A restart that must not happen can't be waited for. The test leaves half a second for one to
    // be asked for, then runs the queue's tasks so that it would take effect before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    mainQueue.runPendingTasks();
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(JackOutputTest, TheServerGoingAwayBeginsAnInterruptionAndItsReturnEndsIt)
{
    InProcessNotificationCenter center;
    NotificationCenter::install(&center);
    // The observer and the test may be on different threads, so the list is written under the lock
    // and `told` hands out a copy made under it.
    std::mutex lock;
    std::vector<std::int64_t> types;
    center.addObserverForName(AVAudioSessionInterruptionNotification, [&](const Notification& notification) {
        std::lock_guard guard(lock);
        types.push_back(*notification.userInfo->at(AVAudioSessionInterruptionTypeKey).as<std::int64_t>());
    });
    auto told = [&] {
        std::lock_guard guard(lock);
        return types;
    };

    server.stop();
    EXPECT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        // Asking for exactly one means that the end of the interruption can't be taken for its
        // beginning. The server is started only after that.
        return told().size() == 1;
    }));
    server.start();
    EXPECT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        return told().size() == 2;
    }));
    // In AVAudioSession's terms 1 is an interruption that began and 0 one that ended.
    EXPECT_EQ(told(), (std::vector<std::int64_t> { 1, 0 }));
    // The center is a local variable, so it has to be uninstalled before it goes out of scope.
    NotificationCenter::install(nullptr);
}

TEST_F(JackOutputTest, AServerBackAtAnotherRatePlaysTheLoopAtItsTruePitch)
{
    // One rate above the file's 44100 Hz and one below it, reached one after the other by the same
    // engine.
    for (unsigned sampleRate : { 48000u, 22050u }) {
        server.restartAt(sampleRate);
        EXPECT_TRUE(eventually([&] {
            mainQueue.runPendingTasks();
            // Running alone would not do: it could still be true of the engine at the old rate.
            return engine->isRunning() && engine->sampleRate() == sampleRate;
        }));
        // Straight from the converted frames, and stretched from them.
        for (double tempo : { 1.0, 1.5 }) {
            SCOPED_TRACE(std::to_string(sampleRate) + " Hz, tempo " + std::to_string(tempo));
            timePitch->setRate(tempo);
            RecordingClient recorder;
            recorder.listenTo("tilebeat:out_1");
            player->play(0, 0);
            EXPECT_TRUE(eventually([&] { return !player->isPlaying(); }));
            auto endedAt = recorder.recordedFrames();
            EXPECT_TRUE(eventually([&] { return recorder.recordedFrames() >= endedAt + 2048; }));
            if (!recordingKeepsUp)
                continue;
            auto recorded = recorder.recorded();
            // Converted or stretched samples do not equal the decoded ones, so the loop's edges
            // are found by loudness instead of by comparison.
            auto heard = [](float sample) { return std::abs(sample) > 0.05f; };
            auto first = static_cast<std::size_t>(
                std::find_if(recorded.begin(), recorded.end(), heard) - recorded.begin());
            // This is the index just past the last loud sample: with 10 samples and the last loud
            // one at index 7, the reverse search skips 2 and gives 8.
            auto last = static_cast<std::size_t>(
                recorded.rend() - std::find_if(recorded.rbegin(), recorded.rend(), heard));
            // If nothing was heard, `first` is the recording's size and `last` is 0, so this ends
            // the test before the unsigned subtraction below could wrap. At 48000 Hz and tempo 1.5
            // the length expected next is 22149 * 48000 / 44100 / 1.5, about 16072 frames, give or
            // take 480.
            ASSERT_GT(last, first + sampleRate / 4);
            // The loop's own length at the new rate and tempo, and its 1 kHz within 5 cents.
            EXPECT_NEAR(static_cast<double>(last - first),
                static_cast<double>(loopFrames) * sampleRate / 44100 / tempo, sampleRate / 100.0);
            // A fiftieth of a second is left out at each end, 960 frames at 48000 Hz, to keep the
            // loop's edges out of the measurement.
            auto frequency
                = measureFrequency(recorded, first + sampleRate / 50, last - sampleRate / 50, sampleRate);
            EXPECT_NEAR(centsBetween(frequency, 1000), 0, 5) << frequency << " Hz";
        }
    }
}

} // namespace
