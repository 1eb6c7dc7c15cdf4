// The inter-app audio controller on the process's JACK client, against a private dummy server.

#include "platform/jack/JackInterAppAudio.h"

#include "platform/jack/JackClient.h"
#include "platform/jack/JackLibrary.h"
#include "platform/jack/SystemTrigger.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RunCommand.h"

#include <array>
#include <gtest/gtest.h>
#include <jack/metadata.h>
#include <optional>
#include <thread>

using namespace tilebeat;

namespace {

struct ConnectedObserver final : KeyValueObserver {
    void observeValueForKeyPath(std::string_view keyPath, const void*, void* context) override
    {
        if (keyPath == "connected" && context == &token)
            changes.push_back(controller->connected());
    }

    InterAppAudioController* controller = nullptr;
    std::vector<bool> changes;
    int token = 0;
};

// The process's JACK client keeps its listeners, which post to the main queue from its notification
// thread, until the process ends: so the queue they post to lives as long.
PolledMainQueue& processMainQueue()
{
    static auto* queue = new PolledMainQueue;
    return *queue;
}

class JackInterAppAudioTest : public testing::Test {
protected:
    JackInterAppAudioTest() { MainQueue::install(&queue); }
    // The client leaves before the server stops, as the application's does.
    ~JackInterAppAudioTest() override
    {
        controller.reset();
        JackClient::shared().close();
    }

    // As launch does it: the controller, the port named after the Info.plist entry, the start.
    void launch()
    {
        controller = service.makeController("key");
        ASSERT_TRUE(controller);
        observer.controller = controller.get();
        controller->addObserver(observer, "connected", &observer.token);
        AudioOutputUnit unit;
        controller->addAudioSenderPort(service.makeSenderPort("tilebeat", "tilebeat", {}, unit));
        controller->setConnectionPanelPosition(0);
        controller->startNetworkCommunications();
    }

    // Runs the main queue until `condition` holds, for at most a few seconds.
    bool afterMainQueue(const std::function<bool()>& condition)
    {
        return eventually([&] {
            tasksRun += queue.runPendingTasks();
            return condition();
        });
    }

    // A metadata property of the client's two audio ports (their pretty names, their order), or of its
    // MIDI ports, as another client reads it.
    enum class Ports {
        Audio,
        Midi,
    };
    static std::vector<std::string> portProperty(const char* key, Ports ports = Ports::Audio)
    {
        auto& client = JackClient::shared();
        auto midi = std::array { client.midiInputPort(), client.midiOutputPort() };
        std::vector<std::string> names;
        for (auto* port : ports == Ports::Audio ? client.outputPorts() : midi) {
            char* value = nullptr;
            char* type = nullptr;
            if (jack_get_property(jack_port_uuid(port), key, &value, &type) == 0)
                names.emplace_back(value);
            jack_free(value);
            jack_free(type);
        }
        return names;
    }

    std::optional<JackServer> server;
    PolledMainQueue& queue = processMainQueue();
    std::size_t tasksRun = 0;
    JackInterAppAudio service;
    std::shared_ptr<InterAppAudioController> controller;
    ConnectedObserver observer;
};

// A client of the test's own with two input ports, as a recording application has.
class Recorder {
public:
    Recorder()
    {
        m_client = openJackClient("recorder");
        if (!m_client)
            return;
        jack_port_register(m_client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_port_register(m_client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_activate(m_client);
    }
    ~Recorder()
    {
        if (m_client)
            closeJackClient(m_client);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    jack_client_t* handle() const { return m_client; }

private:
    jack_client_t* m_client = nullptr;
};

TEST_F(JackInterAppAudioTest, WithoutAServerTheControllerWorksAndIsNeverConnected)
{
    setenv("JACK_DEFAULT_SERVER", "tilebeat-test-no-such-server", 1);
    launch();
    EXPECT_FALSE(controller->connected());
    queue.runPendingTasks();
    EXPECT_TRUE(observer.changes.empty());
}

TEST_F(JackInterAppAudioTest, TheClientShowsTwoPortsUnderTheEntrysName)
{
    server.emplace();
    launch();

    auto listing = runCommand(std::string(boundedJackTool) + "jack_lsp");
    EXPECT_NE(listing.output.find("tilebeat:out_1\ntilebeat:out_2\n"), std::string::npos) << listing.output;
    const std::vector<std::string> leftAndRight { "tilebeat L", "tilebeat R" };
    EXPECT_EQ(portProperty(JACK_METADATA_PRETTY_NAME), leftAndRight);
    EXPECT_EQ(portProperty(JACK_METADATA_ORDER), (std::vector<std::string> { "1", "2" }));
    EXPECT_EQ(portProperty(JACK_METADATA_PRETTY_NAME, Ports::Midi),
        (std::vector<std::string> { "tilebeat MIDI in", "tilebeat MIDI out" }));

    // The ports are made again when the server comes back, as the audio output does it.
    server->stop();
    ASSERT_TRUE(eventually([] { return !JackClient::shared().isOpen(); }));
    server->start();
    ASSERT_FALSE(JackClient::shared().open());
    ASSERT_FALSE(JackClient::shared().activate());
    EXPECT_TRUE(afterMainQueue([&] { return portProperty(JACK_METADATA_PRETTY_NAME) == leftAndRight; }));
}

TEST_F(JackInterAppAudioTest, TheConnectionToThePhysicalPlaybackPortsAloneIsNotConnected)
{
    server.emplace();
    launch();
    ASSERT_GT(jack_port_connected(JackClient::shared().outputPorts()[0]), 0);
    ASSERT_GT(jack_port_connected(JackClient::shared().outputPorts()[1]), 0);
    // The automatic connections have been told and looked at (both at once, maybe).
    ASSERT_TRUE(afterMainQueue([&] { return tasksRun >= 1; }));
    EXPECT_FALSE(controller->connected());
    EXPECT_TRUE(observer.changes.empty());
}

TEST_F(JackInterAppAudioTest, ARecordingClientMakesItConnectedUntilItDisconnects)
{
    server.emplace();
    launch();
    Recorder recorder;
    ASSERT_TRUE(recorder.handle());

    // Made by another program, as a recording application would.
    auto connection = runCommand(std::string(boundedJackTool) + "jack_connect tilebeat:out_2 recorder:in_2");
    ASSERT_EQ(connection.status, 0) << connection.output;
    ASSERT_TRUE(afterMainQueue([&] { return controller->connected(); }));
    EXPECT_EQ(observer.changes, std::vector<bool> { true });

    ASSERT_EQ(jack_disconnect(recorder.handle(), "tilebeat:out_2", "recorder:in_2"), 0);
    ASSERT_TRUE(afterMainQueue([&] { return !controller->connected(); }));
    EXPECT_EQ(observer.changes, (std::vector<bool> { true, false }));
}

TEST_F(JackInterAppAudioTest, TheServerGoingAwayEndsTheConnection)
{
    server.emplace();
    launch();
    Recorder recorder;
    ASSERT_TRUE(recorder.handle());
    ASSERT_EQ(jack_connect(recorder.handle(), "tilebeat:out_1", "recorder:in_1"), 0);
    ASSERT_TRUE(afterMainQueue([&] { return controller->connected(); }));

    server->stop();
    EXPECT_TRUE(afterMainQueue([&] { return !controller->connected(); }));
}

// The play-toggle trigger as the loop engine registers it, counting the fires that reach the main
// thread, with what sounds set by the test.
class JackTransportTriggerTest : public JackInterAppAudioTest {
protected:
    void launchWithTrigger()
    {
        launch();
        auto made = service.makeSystemTrigger(
            SystemTriggerType::PlayToggle, [this] { MainQueue::shared().async([this] { ++fires; }); });
        trigger = std::static_pointer_cast<SystemTrigger>(made);
        trigger->setSoundingCheck([this] { return sounding; });
        controller->addTrigger(trigger);
    }
    static void transport(const char* command)
    {
        auto outcome = runCommand(
            std::string("echo ") + command + " | " + std::string(boundedJackTool) + "jack_transport");
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }
    // Waits for the fires to reach `count`, then a little longer for any fire too many.
    bool firedExactly(int count)
    {
        bool reached = afterMainQueue([&] { return fires >= count; });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        queue.runPendingTasks();
        return reached && fires == count;
    }

    std::shared_ptr<SystemTrigger> trigger;
    bool sounding = false;
    int fires = 0;
};

TEST_F(JackTransportTriggerTest, OnlyAChangeThatDisagreesWithWhatSoundsFiresThePlayToggle)
{
    struct Case {
        const char* change;
        bool sounding;
        int triggerState;
        bool fires;
    };
    // A stop after a loop ended by itself (nothing sounds, the trigger still at 1) leaves it ended; a
    // start while a loop sounds leaves it sounding.
    const Case cases[] = {
        { "play", false, 0, true },
        { "play", false, 1, true },
        { "play", true, 0, false },
        { "play", true, 1, false },
        { "stop", true, 1, true },
        { "stop", true, 0, true },
        { "stop", false, 1, false },
        { "stop", false, 0, false },
    };
    server.emplace();
    launchWithTrigger();
    bool rolling = false;
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.change) + (test.sounding ? ", sounding" : ", silent") + ", state "
            + std::to_string(test.triggerState));
        bool starts = std::string_view(test.change) == "play";
        // The transport is brought to the other side first, with nothing that would fire.
        if (rolling == starts) {
            sounding = !starts;
            transport(starts ? "stop" : "play");
            ASSERT_TRUE(firedExactly(fires));
        }
        fires = 0;
        sounding = test.sounding;
        trigger->setState(test.triggerState);
        transport(test.change);
        rolling = starts;
        EXPECT_TRUE(firedExactly(test.fires ? 1 : 0)) << fires;
    }
}

TEST_F(JackTransportTriggerTest, MovingTheTransportIsNoChange)
{
    server.emplace();
    launchWithTrigger();
    transport("locate 44100");
    EXPECT_TRUE(firedExactly(0)) << fires;
    transport("play");
    ASSERT_TRUE(firedExactly(1)) << fires;
    transport("locate 0");
    EXPECT_TRUE(firedExactly(1)) << fires;
}

TEST_F(JackTransportTriggerTest, ATransportRollingBeforeTheClientOpensIsNoChange)
{
    server.emplace();
    transport("play");
    launchWithTrigger();
    EXPECT_TRUE(firedExactly(0)) << fires;
    sounding = true;
    transport("stop");
    EXPECT_TRUE(firedExactly(1)) << fires;
}

} // namespace
