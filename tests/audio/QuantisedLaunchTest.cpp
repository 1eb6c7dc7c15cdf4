// Starts that wait for the beat grid, on the JACK output of a private dummy server, heard by a recording
// client: where the new loop's first frame lands against the grid, and what sounds around it.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/audio/engine/Play.h"
#include "platform/jack/JackOutput.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PolledMainQueue.h"
#include "tests/audio/LoopGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/RecordedLoop.h"
#include "tests/support/RecordingClient.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;

namespace {

// Two bars of 4/4 at 120 BPM.
constexpr std::size_t loopFrames = 4 * 44100;
constexpr double loopBeats = 8;
constexpr unsigned beatsPerBar = 4;

// A grid shared with others, as a sync source gives it: a steady tempo from an origin frame, which the
// test may move while a start waits.
class SteadyBeatSource final : public BeatSource {
public:
    explicit SteadyBeatSource(double framesPerBeat)
        : m_framesPerBeat(framesPerBeat)
    {
    }
    std::optional<BeatPosition> position(const CycleTiming& cycle) noexcept override
    {
        auto heard = static_cast<double>(cycle.firstFrame + cycle.latencyFrames);
        return BeatPosition { (heard - m_origin.load()) / m_framesPerBeat, 1 / m_framesPerBeat };
    }
    void shift(double frames) { m_origin.store(m_origin.load() + frames); }

private:
    double m_framesPerBeat;
    std::atomic<double> m_origin = 0;
};

constexpr const char* heardUnlikePlayed
    = "the recording missed cycles in every attempt, so what it heard cannot be set against what was played";

struct Case {
    unsigned periodFrames;
    double rate;
};

void PrintTo(const Case& tried, std::ostream* out)
{
    *out << tried.periodFrames << " frames, " << tried.rate << "x";
}

class QuantisedLaunch : public testing::Test {
protected:
    explicit QuantisedLaunch(Case asked)
        : tried(asked)
        , server(asked.periodFrames)
    {
        MainQueue::install(&mainQueue);
    }
    ~QuantisedLaunch() override
    {
        engine.reset();
        MainQueue::install(nullptr);
    }

    // Loops A (440 Hz) and B (1 kHz) into the engine's output, at the case's rate, each with its whole
    // play stretched ahead at that rate, so that the recording can be compared with what each play reads.
    void launch()
    {
        auto output = JackOutput::open();
        ASSERT_FALSE(output.isError()) << output.error().message;
        engine = std::make_unique<GraphEngine>(session, std::move(output.value()));
        double rate = tried.rate;
        players = startTwoTones(*engine, directory.path(), loopFrames, loopBeats, rate);
        ASSERT_TRUE(eventually(
            [&] {
                return std::all_of(players.begin(), players.end(), [&](const auto& player) {
                    return rate == 1.0 || (player->voice().copy() && player->voice().copy()->rate == rate);
                });
            },
            std::chrono::seconds(20)));
    }

    // What a play of `player` reads, from its first frame.
    std::vector<float> played(FilePlayer& player) const
    {
        if (tried.rate == 1.0)
            return player.audio().left;
        return player.voice().copy()->left;
    }
    double barFrames() const { return loopFrames / loopBeats * beatsPerBar / tried.rate; }

    void askForBWhileAPlays()
    {
        players[0]->play(0, 0);
        EXPECT_TRUE(eventually([&] { return players[0]->isPlaying(); }));
        players[1]->play(0, 0);
        ASSERT_TRUE(players[1]->isWaiting());
    }
    // As Stop does: every player at once, in one period.
    void stopEveryPlayer()
    {
        engine->applyTogether([&] {
            for (auto& player : players)
                player->stop();
        });
    }
    // Whether `recorded` is silent from a few periods and a fade after frame `stoppedAt` on.
    testing::AssertionResult silentSoonAfter(const std::vector<float>& recorded, std::size_t stoppedAt) const
    {
        auto lastSound = std::find_if(recorded.rbegin(), recorded.rend(), [](float sample) { return sample != 0; });
        auto silentFrom = static_cast<std::size_t>(recorded.rend() - lastSound);
        if (silentFrom < stoppedAt + tried.periodFrames * 3 + Play::fadeFrames)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "sound until frame " << silentFrom << ", stopped at " << stoppedAt;
    }
    // Until `recorder` has heard a bar and more after frame `from`, and the main queue has told what
    // happened.
    void waitPastTheLine(const RecordingClient& recorder, std::size_t from)
    {
        EXPECT_TRUE(eventually([&] { return recorder.recordedFrames() >= from + barFrames() + 8192; }));
        mainQueue.runPendingTasks();
    }

    // Plays A, then B once A has sounded for `after` seconds (`beforeB` just before it); returns the
    // recording once B has sounded for a while.
    std::optional<std::vector<float>> switchFromAToB(double after, const std::function<void()>& whileBWaits = {},
        const std::function<void()>& beforeB = {})
    {
        return recordWithoutXruns([&](const RecordingClient& recorder) {
            players[0]->play(0, 0);
            EXPECT_TRUE(eventually([&] { return players[0]->isPlaying(); }));
            std::this_thread::sleep_for(std::chrono::duration<double>(after));
            if (beforeB)
                beforeB();
            players[1]->play(0, 0);
            EXPECT_TRUE(players[1]->isWaiting());
            EXPECT_FALSE(players[1]->isPlaying());
            if (whileBWaits)
                whileBWaits();
            EXPECT_TRUE(eventually([&] {
                mainQueue.runPendingTasks();
                return players[1]->isPlaying();
            }, std::chrono::seconds(10)));
            EXPECT_FALSE(players[1]->isWaiting());
            auto begunAt = recorder.recordedFrames();
            EXPECT_TRUE(eventually([&] { return recorder.recordedFrames() >= begunAt + 3 * 4096; }));
        });
    }

    // From now on A plays over and over, as a tile that a tap starts and the next stops, and what its
    // handler is told is kept.
    void loopA()
    {
        players[0]->setRepetition(Repetition::On);
        players[0]->setPlayEventHandler([this](PlayEvent event) { toldA.push_back(event); });
    }
    long stopsToldA() const { return std::count(toldA.begin(), toldA.end(), PlayEvent::StoppedOnGrid); }

    // Plays A over and over, and asks for its stop on the grid once it has sounded for `after` seconds;
    // returns the recording once it has been silent for a while.
    std::optional<std::vector<float>> stopAOnTheGrid(double after)
    {
        loopA();
        return recordWithoutXruns([&](const RecordingClient& recorder) {
            toldA.clear();
            players[0]->play(0, 0);
            EXPECT_TRUE(eventually([&] { return players[0]->isPlaying(); }));
            std::this_thread::sleep_for(std::chrono::duration<double>(after));
            players[0]->stopOnGrid();
            EXPECT_TRUE(players[0]->isStopWaiting());
            EXPECT_TRUE(players[0]->isPlaying());
            EXPECT_TRUE(untilAStopsOnTheLine());
            EXPECT_FALSE(players[0]->isStopWaiting());
            auto stoppedAt = recorder.recordedFrames();
            EXPECT_TRUE(eventually([&] { return recorder.recordedFrames() >= stoppedAt + 3 * 4096; }));
            mainQueue.runPendingTasks();
        });
    }

    // Whether A stopped, as the main queue tells, within a bar or two.
    bool untilAStopsOnTheLine()
    {
        return eventually([&] {
            mainQueue.runPendingTasks();
            return !players[0]->isPlaying();
        }, std::chrono::seconds(10));
    }

    // Returns what `play` made heard. After an xrun what was heard no longer lines up with what was
    // played, so a play the machine could not keep up with is played again, a few times at most, out of
    // silence; none when the recording cannot keep up at all.
    std::optional<std::vector<float>> recordWithoutXruns(const std::function<void(const RecordingClient&)>& play)
    {
        constexpr int attempts = 5;
        for (int attempt = 1;; ++attempt) {
            RecordingClient recorder(12);
            recorder.listenTo("tilebeat:out_1");
            play(recorder);
            if (!recordingKeepsUp)
                return std::nullopt;
            if (recorder.xruns() == 0)
                return recorder.recorded();
            if (attempt == attempts)
                return std::nullopt;
            for (auto& player : players)
                player->stop();
            EXPECT_TRUE(eventually([&] {
                mainQueue.runPendingTasks();
                return !players[0]->isPlaying() && !players[1]->isPlaying();
            }));
            // Past the stop's fade, so that A begins again out of silence.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    Case tried;
    JackServer server;
    TemporaryDirectory directory;
    PolledMainQueue mainQueue;
    LinuxAudioSession session;
    std::unique_ptr<GraphEngine> engine;
    std::vector<std::shared_ptr<FilePlayer>> players;
    std::vector<PlayEvent> toldA;
};

class QuantisedLaunchTest : public QuantisedLaunch, public testing::WithParamInterface<Case> {
protected:
    QuantisedLaunchTest()
        : QuantisedLaunch(GetParam())
    {
    }
};

// The rest at one period and rate.
class QuantisedLaunchAt256 : public QuantisedLaunch {
protected:
    QuantisedLaunchAt256()
        : QuantisedLaunch({ 256, 1.0 })
    {
    }
};

// Whether the recording from `line` on is the old play fading over `Play::fadeFrames` under the new one
// from `newFrom`, then the new one alone: no silent frame, and nothing of the old one after its fade.
testing::AssertionResult switchesAt(const std::vector<float>& recorded, std::size_t line,
    const std::vector<float>& oldReads, std::size_t oldAt, const std::vector<float>& newReads, std::size_t newFrom)
{
    constexpr std::size_t compared = 4096;
    if (line + compared > recorded.size() || newFrom + compared > newReads.size())
        return testing::AssertionFailure() << "the recording ends too soon after frame " << line;
    for (std::size_t frame = 0; frame < compared; ++frame) {
        float expected = newReads[newFrom + frame];
        if (frame < Play::fadeFrames) {
            float level = static_cast<float>(Play::fadeFrames - frame) / Play::fadeFrames;
            expected += oldReads[line - oldAt + frame] * level;
        }
        if (std::abs(recorded[line + frame] - expected) > 1e-5f)
            return testing::AssertionFailure() << "frame " << frame << " from the line is " << recorded[line + frame]
                                               << ", not " << expected;
    }
    return testing::AssertionSuccess();
}

TEST_P(QuantisedLaunchTest, TheNewLoopBeginsOnTheBarLineToTheFrame)
{
    launch();
    engine->setLaunchGrid({ beatsPerBar, false });
    auto recorded = switchFromAToB(0.2);
    if (!recorded)
        GTEST_SKIP() << heardUnlikePlayed;
    auto aReads = played(*players[0]);
    auto bReads = played(*players[1]);
    auto aAt = findStart(*recorded, aReads);
    ASSERT_TRUE(aAt.has_value());
    auto line = findBeginning(*recorded, bReads, 0, *aAt);
    ASSERT_TRUE(line.has_value());
    // The first bar line of A's play: B was asked for within its first bar.
    EXPECT_EQ(*line - *aAt, static_cast<std::size_t>(std::llround(barFrames())));
    EXPECT_TRUE(switchesAt(*recorded, *line, aReads, *aAt, bReads, 0));
}

// A sync source with no peer, master or clock now: the starts wait for the sounding loop's own bar.
TEST_F(QuantisedLaunchAt256, ASharedGridThatIsLostLeavesTheLoopsOwn)
{
    class LostBeatSource final : public BeatSource {
    public:
        std::optional<BeatPosition> position(const CycleTiming&) noexcept override { return std::nullopt; }
    } lost;
    launch();
    engine->setBeatSource(&lost);
    engine->setLaunchGrid({ beatsPerBar, false });
    auto recorded = switchFromAToB(0.2);
    engine->setBeatSource(nullptr);
    if (!recorded)
        GTEST_SKIP() << heardUnlikePlayed;
    auto aAt = findStart(*recorded, played(*players[0]));
    ASSERT_TRUE(aAt.has_value());
    auto line = findBeginning(*recorded, played(*players[1]), 0, *aAt);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line - *aAt, static_cast<std::size_t>(std::llround(barFrames())));
}

TEST_F(QuantisedLaunchAt256, AStopOfTheWaitingPlayerCancelsOnlyItsStart)
{
    launch();
    engine->setLaunchGrid({ beatsPerBar, false });
    RecordingClient recorder(12);
    recorder.listenTo("tilebeat:out_1");
    askForBWhileAPlays();
    players[1]->stop();
    EXPECT_FALSE(players[1]->isWaiting());
    EXPECT_FALSE(players[1]->isPlaying());
    // Past the bar line, A still sounds, alone.
    auto stoppedAt = recorder.recordedFrames();
    waitPastTheLine(recorder, stoppedAt);
    EXPECT_TRUE(players[0]->isPlaying());
    EXPECT_FALSE(players[1]->isPlaying());
    if (!recordingKeepsUp)
        return;
    auto recorded = recorder.recorded();
    auto aReads = played(*players[0]);
    auto aAt = findStart(recorded, aReads);
    ASSERT_TRUE(aAt.has_value());
    EXPECT_FALSE(findBeginning(recorded, played(*players[1]), 0, 0).has_value());
    auto line = *aAt + static_cast<std::size_t>(barFrames());
    EXPECT_GT(rootMeanSquare(recorded, line, line + 4096), 0.1);
}

TEST_F(QuantisedLaunchAt256, AStopOfEveryPlayerStopsAtOnceAndCancelsTheWaitingStart)
{
    launch();
    engine->setLaunchGrid({ beatsPerBar, false });
    RecordingClient recorder(12);
    recorder.listenTo("tilebeat:out_1");
    askForBWhileAPlays();
    stopEveryPlayer();
    EXPECT_FALSE(players[0]->isPlaying());
    EXPECT_FALSE(players[1]->isWaiting());
    auto stoppedAt = recorder.recordedFrames();
    waitPastTheLine(recorder, stoppedAt);
    EXPECT_FALSE(players[1]->isPlaying());
    if (!recordingKeepsUp)
        return;
    // Silence from a fade after the stop on, through the line where B would have begun.
    EXPECT_TRUE(silentSoonAfter(recorder.recorded(), stoppedAt));
}

TEST_F(QuantisedLaunchAt256, LegatoBeginsTheNewLoopWhereTheOldOneStands)
{
    launch();
    engine->setLaunchGrid({ 1, true });
    // Past A's second beat, so that B begins at its third.
    auto recorded = switchFromAToB(1.1);
    if (!recorded)
        GTEST_SKIP() << heardUnlikePlayed;
    auto aReads = played(*players[0]);
    auto aAt = findStart(*recorded, aReads);
    ASSERT_TRUE(aAt.has_value());
    // B's own frames from A's third beat, on A's third beat line.
    auto beatFrames = loopFrames / static_cast<std::size_t>(loopBeats);
    const auto& bReads = players[1]->audio().left;
    auto line = findBeginning(*recorded, bReads, 3 * beatFrames, *aAt);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line - *aAt, 3 * beatFrames);
    EXPECT_TRUE(switchesAt(*recorded, *line, aReads, *aAt, bReads, 3 * beatFrames));
}

TEST_F(QuantisedLaunchAt256, AStartFollowsTheSharedGridAsItMoves)
{
    launch();
    // 240 BPM: a bar a second.
    SteadyBeatSource source(11025);
    engine->setBeatSource(&source);
    engine->setLaunchGrid({ beatsPerBar, false });
    constexpr double shift = 5000;
    // A waits for the source's line too; B's line moves while it waits.
    auto recorded = switchFromAToB(0.1, [&] {
        source.shift(shift);
        EXPECT_TRUE(players[1]->isWaiting());
    });
    engine->setBeatSource(nullptr);
    if (!recorded)
        GTEST_SKIP() << heardUnlikePlayed;
    auto aReads = played(*players[0]);
    auto aAt = findStart(*recorded, aReads);
    ASSERT_TRUE(aAt.has_value());
    auto line = findBeginning(*recorded, played(*players[1]), 0, *aAt);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ((*line - *aAt - static_cast<std::size_t>(shift)) % 44100, 0u) << *line - *aAt;
    EXPECT_TRUE(switchesAt(*recorded, *line, aReads, *aAt, played(*players[1]), 0));
}

class QuantisedStopTest : public QuantisedLaunch, public testing::WithParamInterface<Case> {
protected:
    QuantisedStopTest()
        : QuantisedLaunch(GetParam())
    {
    }
};

TEST_P(QuantisedStopTest, TheStopFadeBeginsOnTheBarLineToTheFrame)
{
    launch();
    engine->setLaunchGrid({ beatsPerBar, false });
    auto recorded = stopAOnTheGrid(0.2);
    EXPECT_EQ(stopsToldA(), 1);
    if (!recorded)
        GTEST_SKIP() << heardUnlikePlayed;
    auto aReads = played(*players[0]);
    auto aAt = findStart(*recorded, aReads);
    ASSERT_TRUE(aAt.has_value());
    // A's first bar line: the stop was asked for within its first bar. A sounds whole up to it, and fades
    // out from there into silence.
    auto line = *aAt + static_cast<std::size_t>(std::llround(barFrames()));
    auto before = static_cast<std::ptrdiff_t>(line - 4096);
    EXPECT_TRUE(std::equal(recorded->begin() + before, recorded->begin() + static_cast<std::ptrdiff_t>(line),
        aReads.begin() + before - static_cast<std::ptrdiff_t>(*aAt)));
    const std::vector<float> silence(4096, 0.0f);
    EXPECT_TRUE(switchesAt(*recorded, line, aReads, *aAt, silence, 0));
}

TEST_F(QuantisedLaunchAt256, AStopOnTheGridIsCancelledAtOnceByAStopAndLeftOutByACancel)
{
    launch();
    engine->setLaunchGrid({ beatsPerBar, false });
    loopA();
    RecordingClient recorder(12);
    recorder.listenTo("tilebeat:out_1");
    players[0]->play(0, 0);
    EXPECT_TRUE(eventually([&] { return players[0]->isPlaying(); }));

    // Cancelled, the stop leaves A sounding past the line.
    players[0]->stopOnGrid();
    players[0]->cancelStopOnGrid();
    EXPECT_FALSE(players[0]->isStopWaiting());
    waitPastTheLine(recorder, recorder.recordedFrames());
    EXPECT_TRUE(players[0]->isPlaying());
    EXPECT_EQ(stopsToldA(), 0);
    if (recordingKeepsUp) {
        auto recorded = recorder.recorded();
        auto aAt = findStart(recorded, played(*players[0]));
        ASSERT_TRUE(aAt.has_value());
        auto line = *aAt + static_cast<std::size_t>(barFrames());
        EXPECT_GT(rootMeanSquare(recorded, line, line + 4096), 0.1);
    }

    // Stop does not wait for the line.
    players[0]->stopOnGrid();
    stopEveryPlayer();
    EXPECT_FALSE(players[0]->isPlaying());
    EXPECT_FALSE(players[0]->isStopWaiting());
    auto stoppedAt = recorder.recordedFrames();
    waitPastTheLine(recorder, stoppedAt);
    EXPECT_EQ(stopsToldA(), 0);
    if (!recordingKeepsUp)
        return;
    EXPECT_TRUE(silentSoonAfter(recorder.recorded(), stoppedAt));
}

// A start and a stop on the grid never wait together: the later replaces the other.
TEST_F(QuantisedLaunchAt256, OneStartOrStopWaitsAtATime)
{
    launch();
    engine->setLaunchGrid({ beatsPerBar, false });
    loopA();

    // B's start replaces A's stop: B begins on the line, fading A out, as without the stop.
    auto recorded = switchFromAToB(
        0.2, [&] { EXPECT_FALSE(players[0]->isStopWaiting()); }, [&] { players[0]->stopOnGrid(); });
    EXPECT_FALSE(players[0]->isPlaying());
    EXPECT_EQ(stopsToldA(), 0);
    if (recorded) {
        auto aReads = played(*players[0]);
        auto aAt = findStart(*recorded, aReads);
        ASSERT_TRUE(aAt.has_value());
        auto line = findBeginning(*recorded, played(*players[1]), 0, *aAt);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(*line - *aAt, static_cast<std::size_t>(std::llround(barFrames())));
    }

    // A's stop replaces B's start: past the line nothing sounds, and B has not begun.
    RecordingClient recorder(12);
    recorder.listenTo("tilebeat:out_1");
    players[1]->stop();
    players[0]->play(0, 0);
    EXPECT_TRUE(eventually([&] { return players[0]->isPlaying(); }));
    players[1]->play(0, 0);
    ASSERT_TRUE(players[1]->isWaiting());
    players[0]->stopOnGrid();
    EXPECT_FALSE(players[1]->isWaiting());
    EXPECT_TRUE(players[0]->isStopWaiting());
    EXPECT_TRUE(untilAStopsOnTheLine());
    waitPastTheLine(recorder, recorder.recordedFrames());
    EXPECT_FALSE(players[1]->isPlaying());
    EXPECT_EQ(stopsToldA(), 1);
    if (!recordingKeepsUp)
        return;
    auto heard = recorder.recorded();
    EXPECT_FALSE(findBeginning(heard, played(*players[1]), 0, 0).has_value());
    EXPECT_EQ(rootMeanSquare(heard, heard.size() - 8192, heard.size()), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, QuantisedStopTest, testing::Values(Case { 256, 1.0 }, Case { 256, 1.5 }),
    [](const testing::TestParamInfo<Case>& named) {
        return std::to_string(static_cast<int>(named.param.rate * 10)) + "Tenths";
    });

INSTANTIATE_TEST_SUITE_P(PeriodsAndRates, QuantisedLaunchTest,
    testing::Values(Case { 64, 0.5 }, Case { 256, 0.5 }, Case { 1024, 0.5 }, Case { 64, 1.0 }, Case { 256, 1.0 },
        Case { 1024, 1.0 }, Case { 64, 1.5 }, Case { 256, 1.5 }, Case { 1024, 1.5 }),
    [](const testing::TestParamInfo<Case>& named) {
        return std::to_string(named.param.periodFrames) + "Frames"
            + std::to_string(static_cast<int>(named.param.rate * 10)) + "Tenths";
    });

} // namespace
