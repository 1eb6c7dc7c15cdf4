// A start of the JACK transport against a private dummy server: the engine on the JACK output plays the
// loop from the transport's first rolling frame, as a recording client hears it in the same cycles.

#include "platform/audio/GraphEngine.h"
#include "platform/audio/JackOutput.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/jack/JackClient.h"
#include "platform/jack/JackInterAppAudio.h"
#include "platform/jack/JackLibrary.h"
#include "platform/jack/SystemTrigger.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// Another client, downstream of tilebeat's first port: what reaches it in each cycle, with the
// transport's state and position in that cycle.
class TransportRecorder {
public:
    struct Cycle {
        jack_transport_state_t state = JackTransportStopped;
        jack_nframes_t position = 0;
        std::size_t firstSample = 0;
    };

    TransportRecorder()
        : m_samples(4 * 44100)
        , m_cycles(4 * 44100 / 64)
    {
        m_client = openJackClient("recorder");
        if (!m_client)
            throw std::runtime_error("no recording client");
        m_input = jack_port_register(m_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, process, this);
        jack_activate(m_client);
        jack_connect(m_client, "tilebeat:out_1", jack_port_name(m_input));
    }
    ~TransportRecorder()
    {
        jack_deactivate(m_client);
        closeJackClient(m_client);
    }
    TransportRecorder(const TransportRecorder&) = delete;
    TransportRecorder& operator=(const TransportRecorder&) = delete;

    // Stops recording; what was recorded stays.
    void stop() { jack_deactivate(m_client); }
    const std::vector<float>& samples() const { return m_samples; }
    std::vector<Cycle> cycles() const
    {
        return { m_cycles.begin(), m_cycles.begin() + static_cast<std::ptrdiff_t>(m_cycleCount.load()) };
    }

private:
    static int process(jack_nframes_t frames, void* recorder)
    {
        auto& self = *static_cast<TransportRecorder*>(recorder);
        auto cycle = self.m_cycleCount.load();
        auto at = cycle == 0 ? 0 : self.m_cycles[cycle - 1].firstSample + frames;
        if (cycle == self.m_cycles.size() || at + frames > self.m_samples.size())
            return 0;
        jack_position_t position;
        auto state = jack_transport_query(self.m_client, &position);
        auto* input = static_cast<const float*>(jack_port_get_buffer(self.m_input, frames));
        std::copy_n(input, frames, self.m_samples.begin() + static_cast<std::ptrdiff_t>(at));
        self.m_cycles[cycle] = { state, position.frame, at };
        self.m_cycleCount.store(cycle + 1);
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_input = nullptr;
    std::vector<float> m_samples;
    std::vector<Cycle> m_cycles;
    std::atomic<std::size_t> m_cycleCount = 0;
};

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
        JackClient::the().close();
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
        trigger->setStartingPlayer([this] { return player.get(); });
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
    TransportRecorder recorder;
    auto outcome = runCommand("echo play | jack_transport");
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
    const auto& samples = recorder.samples();
    auto first = rolling->firstSample;
    EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(first),
        [](float sample) { return sample == 0; }));
    auto decoded = decodeMp3((directory.path() / "s1.mp3").string(), 44100);
    ASSERT_FALSE(decoded.isError());
    auto compared = 2 * static_cast<std::size_t>(GetParam());
    ASSERT_LE(first + compared, (rolling + 2)->firstSample + GetParam());
    EXPECT_TRUE(std::equal(decoded.value().left.begin(),
        decoded.value().left.begin() + static_cast<std::ptrdiff_t>(compared),
        samples.begin() + static_cast<std::ptrdiff_t>(first)))
        << "the loop does not start on the first rolling frame, transport frame " << rolling->position;
}

INSTANTIATE_TEST_SUITE_P(Periods, TransportStartTest, testing::Values(256u, 1024u),
    [](const auto& period) { return std::to_string(period.param) + "Frames"; });

} // namespace
