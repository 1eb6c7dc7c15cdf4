// A start of the JACK transport against a private dummy server: the engine on the JACK output plays the
// loop from the transport's first rolling frame, as a recording client hears it in the same cycles.

#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/jack/JackClient.h"
#include "platform/jack/JackInterAppAudio.h"
#include "platform/jack/JackOutput.h"
#include "platform/jack/SystemTrigger.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RecordingClient.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

class TransportStartTest : public testing::TestWithParam<unsigned> {
protected:
    TransportStartTest()
        : server(GetParam())
    {
        MainQueue::install(&mainQueue);
    }
    // The client leaves before the server stops, as the application's does.
    ~TransportStartTest() override
    {
        controller.reset();
        engine.reset();
        JackClient::shared().close();
        AudioEngine::install(nullptr);
        MainQueue::install(nullptr);
    }

    // The engine on the JACK output with one loop, and the inter-app controller with a play toggle that
    // counts its fires and names the loop as the one a start plays.
    void launch()
    {
        writeMp3(directory.path() / "s1.mp3", sine(1000, 44100));
        auto output = JackOutput::open();
        ASSERT_FALSE(output.isError()) << output.error().message;
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        AudioEngine::install(engine.get());
        auto file = engine->openFile(Url((directory.path() / "s1.mp3").string()));
        ASSERT_FALSE(file.isError());
        player = engine->makePlayer(file.value(), FileReopening::FromUrl);
        auto mixer = engine->makeMixer();
        engine->connect(engine->makeTimePitch(player, 1.0, 0, 8.0), mixer);
        engine->setOutput(mixer);
        ASSERT_FALSE(engine->start().has_value());
        player->prepare();

        controller = service.makeController("key");
        trigger = std::static_pointer_cast<SystemTrigger>(
            service.makeSystemTrigger(SystemTriggerType::PlayToggle, [this] { ++fires; }));
        trigger->setSoundingCheck([this] { return player->isPlaying(); });
        trigger->setStartingPlayer([this] { return player; });
        controller->addTrigger(trigger);
        controller->startNetworkCommunications();
    }

    JackServer server;
    TemporaryDirectory directory;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<GraphEngine> engine;
    std::shared_ptr<PlayerNode> player;
    JackInterAppAudio service;
    std::shared_ptr<InterAppAudioController> controller;
    std::shared_ptr<SystemTrigger> trigger;
    int fires = 0;
};

TEST_P(TransportStartTest, TheLoopsFirstFrameIsTheTransportsFirstRollingFrame)
{
    launch();
    RecordingClient recorder(4);
    recorder.listenTo("tilebeat:out_1");
    auto outcome = runCommand("echo play | " + std::string(boundedJackTool) + "jack_transport");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    ASSERT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        return player->isPlaying();
    }));
    // A few cycles more, heard by the recorder.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.stop();
    mainQueue.runPendingTasks();
    EXPECT_EQ(fires, 0);

    auto cycles = recorder.cycles();
    auto rolling = std::find_if(
        cycles.begin(), cycles.end(), [](const auto& cycle) { return cycle.state == JackTransportRolling; });
    ASSERT_NE(rolling, cycles.end());
    // The transport waited for tilebeat, which was silent all the while.
    EXPECT_TRUE(std::any_of(
        cycles.begin(), rolling, [](const auto& cycle) { return cycle.state == JackTransportStarting; }));
    auto samples = recorder.recorded();
    auto first = rolling->firstFrame;
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first),
        [](float sample) { return sample == 0; }));
    auto decoded = decodeMp3((directory.path() / "s1.mp3").string(), 44100);
    ASSERT_FALSE(decoded.isError());
    auto compared = 2 * static_cast<std::size_t>(GetParam());
    ASSERT_LE(first + compared, (rolling + 2)->firstFrame + GetParam());
    EXPECT_TRUE(std::equal(decoded.value().left.begin(),
        decoded.value().left.begin() + static_cast<std::ptrdiff_t>(compared),
        samples.begin() + static_cast<std::ptrdiff_t>(first)))
        << "the loop does not start on the first rolling frame, transport frame " << rolling->position;
}

INSTANTIATE_TEST_SUITE_P(Periods, TransportStartTest, testing::Values(256u, 1024u),
    [](const auto& period) { return std::to_string(period.param) + "Frames"; });

} // namespace
