// What the loop engine relies on from the audio graph library, checked against the real engine and
// against the fake that the loop engine's own tests use, so that the fake cannot drift from it.

#include "platform/linux/PolledMainQueue.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/fakes/FakeAudioEngine.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestAudio.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// A one-second loop through the real graph, pulled offline.
class RealEngine {
public:
    // Needs makeLoop() to have run: until then `loops` is null and loopPath() would dereference
    // it.
    RealEngine()
        : m_graph(loopPath())
    {
    }
    // The directory is a function-local static, so the mp3 is there for all the tests of the suite
    // and the directory goes when the process exits. 44100 frames make the one second.
    static void makeLoop()
    {
        static TemporaryDirectory directory;
        loops = &directory;
        writeMp3(loopPath(), sine(1000, 44100));
    }

    AudioEngine& engine() { return m_graph.engine; }
    PlayerNode& player() { return *m_graph.player; }
    TimePitchNode& timePitch() { return *m_graph.timePitch; }
    void playToTheEnd() { m_graph.renderPlay(); }

private:
    static std::filesystem::path loopPath() { return loops->path() / "s1.mp3"; }
    static inline TemporaryDirectory* loops = nullptr;
    OfflineGraph m_graph;
};

// The fake, set up as the loop engine sets the real one up.
class FakeEngine {
public:
    // Builds the chain player, time pitch, mixer, output, then starts the engine and prepares the
    // player, so that a test can play at once. start() returns an optional error, hence the check
    // for no value.
    FakeEngine()
    {
        auto file = m_engine.openFile(Url("/loops/s1.mp3"));
        m_player = m_engine.makePlayer(file.value(), FileReopening::FromUrl);
        m_timePitch = m_engine.makeTimePitch(m_player, 1.0, 0, 8.0);
        auto mixer = m_engine.makeMixer();
        m_engine.connect(m_timePitch, mixer);
        m_engine.setOutput(mixer);
        EXPECT_FALSE(m_engine.start().has_value());
        m_player->prepare();
    }
    // Nothing to write: the fake is given a path for which this test makes no file.
    static void makeLoop() { }

    AudioEngine& engine() { return m_engine; }
    PlayerNode& player() { return *m_player; }
    TimePitchNode& timePitch() { return *m_timePitch; }
    // Index 0 is the one player that the constructor makes.
    void playToTheEnd() { m_engine.player(0).reachEnd(); }

private:
    // Declared before the nodes, so that it is destroyed after this class has let go of them.
    FakeAudioEngine m_engine;
    std::shared_ptr<PlayerNode> m_player;
    std::shared_ptr<TimePitchNode> m_timePitch;
};

// Runs the same tests on each engine type, which must offer makeLoop(), engine(), player(),
// timePitch() and playToTheEnd(). The loop is made once per type, before its first test. The
// members are built before the constructor's body installs the queue, and the destructor's body
// uninstalls it before they are destroyed. As `queue` is declared first, it outlives `graph`.
template<typename Engine> class AudioEngineContract : public testing::Test {
protected:
    static void SetUpTestSuite() { Engine::makeLoop(); }
    AudioEngineContract() { MainQueue::install(&queue); }
    ~AudioEngineContract() override { MainQueue::install(nullptr); }

    PolledMainQueue queue;
    Engine graph;
};

using Engines = testing::Types<RealEngine, FakeEngine>;
TYPED_TEST_SUITE(AudioEngineContract, Engines);

TYPED_TEST(AudioEngineContract, APlayWhileTheEngineIsStoppedDoesNothing)
{
    EXPECT_FALSE(this->graph.engine().stop().has_value());
    this->graph.player().play(0, 0);
    EXPECT_FALSE(this->graph.player().isPlaying());
    // The audio thread's way of starting a play must refuse too, and say so by returning false.
    EXPECT_FALSE(this->graph.engine().audioThreadStarts().startPlay(this->graph.player(), 0));
    EXPECT_FALSE(this->graph.player().isPlaying());
}

TYPED_TEST(AudioEngineContract, AStopClearsPlaying)
{
    this->graph.player().play(0, 0);
    // Without this check the test would also pass on an engine that never plays.
    EXPECT_TRUE(this->graph.player().isPlaying());
    this->graph.player().stop();
    EXPECT_FALSE(this->graph.player().isPlaying());
}

TYPED_TEST(AudioEngineContract, TheRateIsClamped)
{
    struct Case {
        double asked;
        double kept;
    };
    // The limits are 1/32 and 32: asking for 0.001 or 0 keeps 1/32, asking for 100 keeps 32. These
    // values are exact in binary, so they can be compared with EXPECT_EQ.
    for (auto [asked, kept] :
        { Case { 100, 32 }, Case { 0.001, 1.0 / 32 }, Case { 0, 1.0 / 32 }, Case { 1.25, 1.25 } }) {
        this->graph.timePitch().setRate(asked);
        EXPECT_EQ(this->graph.timePitch().rate(), kept) << asked;
    }
}

TYPED_TEST(AudioEngineContract, ANaturalEndIsReportedOnceOnTheMainQueue)
{
    int ends = 0;
    // The comparison adds 1 for a natural end and 0 for other events, so those do not disturb the
    // count.
    this->graph.player().setPlayEventHandler(
        [&](PlayEvent event) { ends += event == PlayEvent::ReachedEnd; });
    this->graph.player().play(0, 0);
    this->graph.playToTheEnd();
    // The handler runs when the test drains the queue, so the queue is drained again at each poll.
    EXPECT_TRUE(eventually([&] {
        this->queue.runPendingTasks();
        return ends > 0;
    }));
    EXPECT_FALSE(this->graph.player().isPlaying());
    // With the play already over, neither a stop nor more rendering may report a second end.
    this->graph.player().stop();
    this->graph.playToTheEnd();
    // The result is ignored on purpose: waiting in vain is the good case. The 200 ms give a wrong
    // second report time to arrive.
    eventually(
        [&] {
            this->queue.runPendingTasks();
            return ends > 1;
        },
        std::chrono::milliseconds(200));
    EXPECT_EQ(ends, 1);
}

} // namespace
