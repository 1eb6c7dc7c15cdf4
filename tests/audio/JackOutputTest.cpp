// The engine on the JACK output, against a private dummy server, heard by a recording client.

#include "platform/audio/JackOutput.h"

#include "platform/audio/GraphEngine.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/jack/JackLibrary.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "platform/sound/AudioSessionInterruption.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/TestAudio.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

constexpr std::size_t loopFrames = 44100 / 2 + 99;

// Another client of the server, which records what reaches its input port.
class Recorder {
public:
    Recorder()
        : m_samples(10 * 44100)
    {
        m_client = openJackClient("recorder");
        if (!m_client)
            throw std::runtime_error("no recording client");
        m_input = jack_port_register(m_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, process, this);
        jack_activate(m_client);
    }
    ~Recorder()
    {
        jack_deactivate(m_client);
        closeJackClient(m_client);
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void listenTo(const char* port) { jack_connect(m_client, port, jack_port_name(m_input)); }
    std::size_t recordedFrames() const { return m_recordedFrames.load(); }
    std::vector<float> recorded() const
    {
        return { m_samples.begin(),
            m_samples.begin() + static_cast<std::ptrdiff_t>(m_recordedFrames.load()) };
    }

private:
    static int process(jack_nframes_t frames, void* recorder)
    {
        auto& self = *static_cast<Recorder*>(recorder);
        auto* input = static_cast<const float*>(jack_port_get_buffer(self.m_input, frames));
        auto at = self.m_recordedFrames.load();
        auto count = std::min<std::size_t>(frames, self.m_samples.size() - at);
        std::copy_n(input, count, self.m_samples.begin() + static_cast<std::ptrdiff_t>(at));
        self.m_recordedFrames.store(at + count);
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_input = nullptr;
    std::vector<float> m_samples;
    std::atomic<std::size_t> m_recordedFrames = 0;
};

// Where `loop` starts in `recorded`, if it is there whole.
std::optional<std::size_t> findLoop(const std::vector<float>& recorded, const std::vector<float>& loop)
{
    for (std::size_t start = 0; start + loop.size() <= recorded.size(); ++start) {
        if (std::equal(loop.begin(), loop.end(), recorded.begin() + static_cast<std::ptrdiff_t>(start)))
            return start;
    }
    return std::nullopt;
}

// The thread sanitizer slows the clients down so much that the dummy server's real-time cycles leave
// them behind: what is recorded then is not what was played.
#if defined(__SANITIZE_THREAD__)
constexpr bool recordingKeepsUp = false;
#else
constexpr bool recordingKeepsUp = true;
#endif

class JackOutputTest : public testing::Test {
protected:
    void SetUp() override
    {
        MainQueue::install(&mainQueue);
        writeMp3(directory.path() / "s1.mp3", sine(1000, loopFrames));
        auto output = JackOutput::open();
        ASSERT_FALSE(output.isError()) << output.error().message;
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        player = startOneLoop(*engine, directory.path() / "s1.mp3").player;
    }
    void TearDown() override
    {
        engine.reset();
        MainQueue::install(nullptr);
    }

    // Plays the loop and checks that the recording client heard all of it, bit for bit.
    void playAndHear()
    {
        Recorder recorder;
        recorder.listenTo("tilebeat:out_1");
        player->play(0, 0);
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(eventually([&] { return !player->isPlaying(); }));
        // Two periods more, for the last one to reach the recorder.
        auto endedAt = recorder.recordedFrames();
        EXPECT_TRUE(eventually([&] { return recorder.recordedFrames() >= endedAt + 2048; }));
        auto decoded = decodeMp3((directory.path() / "s1.mp3").string(), 44100);
        ASSERT_FALSE(decoded.isError());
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
};

TEST_F(JackOutputTest, PlaysTheLoopIntoTheClientsPortsAtTheServersPeriod)
{
    EXPECT_EQ(engine->output().name(), "JACK");
    EXPECT_EQ(engine->output().periodFrames(), 1024u);
    EXPECT_EQ(engine->sampleRate(), 44100u);
    playAndHear();
}

TEST_F(JackOutputTest, StartsAgainByItselfWhenTheServerComesBack)
{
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
    playAndHear();
}

TEST_F(JackOutputTest, AStopThroughTheLibraryEndsTheRestarts)
{
    ASSERT_FALSE(engine->stop().has_value());
    EXPECT_FALSE(session.isActive());
    server.stop();
    server.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    mainQueue.runPendingTasks();
    EXPECT_FALSE(engine->isRunning());
}

TEST_F(JackOutputTest, TheServerGoingAwayBeginsAnInterruptionAndItsReturnEndsIt)
{
    InProcessNotificationCenter center;
    NotificationCenter::install(&center);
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
        return told().size() == 1;
    }));
    server.start();
    EXPECT_TRUE(eventually([&] {
        mainQueue.runPendingTasks();
        return told().size() == 2;
    }));
    EXPECT_EQ(told(), (std::vector<std::int64_t> { 1, 0 }));
    NotificationCenter::install(nullptr);
}

} // namespace
