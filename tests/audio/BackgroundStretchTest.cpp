// The heads and whole plays stretched in the background after a tempo move: only for the loops that can
// sound soon, stopped by the next move, and freed once the tempo rests elsewhere; in the real graph with
// real mp3 files.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/audio/stretch/Stretcher.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestAudio.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;
using namespace std::chrono_literals;

namespace {

// A graph of `count` loops of a second each.
struct Loops {
    Loops(const TemporaryDirectory& directory, int count)
    {
        for (int index = 0; index < count; ++index) {
            auto path = directory.path() / ("loop" + std::to_string(index) + ".mp3");
            writeMp3(path, sine(300 + 50 * index, 44100));
            if (index == 0)
                graph.emplace(path);
            else
                players.push_back(graph->addLoop(path));
        }
        players.insert(players.begin(), graph->player);
    }

    void setRate(double rate)
    {
        graph->engine.applyTogether([&] {
            graph->timePitch->setRate(rate);
            for (auto& timePitch : graph->otherLoops)
                timePitch->setRate(rate);
        });
    }

    void playAndStop(std::size_t index)
    {
        players[index]->play(0, 0);
        graph->pull(1024);
        players[index]->stop();
        graph->pull(1024);
    }

    std::optional<OfflineGraph> graph;
    std::vector<std::shared_ptr<PlayerNode>> players;
};

TEST(BackgroundStretch, AfterAMoveOnlyTheLoopsPlayedLastGetHeadsAndCopiesUntilTheTempoHasRestedLong)
{
    TemporaryDirectory directory;
    Loops loops(directory, 10);
    const std::vector<std::size_t> played { 9, 2, 6, 4 };
    for (auto index : played)
        loops.playAndStop(index);

    loops.setRate(1.5);
    for (auto index : played) {
        EXPECT_TRUE(eventually([&] { return hasHeadAt(loops.players[index], 1.5); })) << index;
        EXPECT_TRUE(eventually([&] { return hasCopyAt(loops.players[index], 1.5); }, 30s)) << index;
    }
    std::this_thread::sleep_for(2s);
    for (std::size_t index = 0; index < loops.players.size(); ++index) {
        if (std::find(played.begin(), played.end(), index) != played.end())
            continue;
        EXPECT_FALSE(hasHeadAt(loops.players[index], 1.5)) << index;
        EXPECT_FALSE(hasCopyAt(loops.players[index], 1.5)) << index;
    }

    // Once the tempo has rested long, the other loops are stretched whole too, and never get a head.
    for (std::size_t index = 0; index < loops.players.size(); ++index)
        EXPECT_TRUE(eventually([&] { return hasCopyAt(loops.players[index], 1.5); }, 60s)) << index;
    EXPECT_FALSE(hasHeadAt(loops.players[0], 1.5));
}

TEST(BackgroundStretch, WhileFewerLoopsHavePlayedTheFirstInTheirOrderGetHeads)
{
    TemporaryDirectory directory;
    Loops loops(directory, 6);
    loops.playAndStop(5);
    loops.setRate(0.75);
    for (std::size_t index : { 5, 0, 1, 2 })
        EXPECT_TRUE(eventually([&] { return hasHeadAt(loops.players[index], 0.75); })) << index;
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(hasHeadAt(loops.players[3], 0.75));
    EXPECT_FALSE(hasHeadAt(loops.players[4], 0.75));
}

TEST(BackgroundStretch, AMoveStopsTheHeadsUnderWayForTheRateBeforeIt)
{
    TemporaryDirectory directory;
    Loops loops(directory, 4);
    auto& heads = loops.graph->engine.headMaker();
    // Moves closer together than a head takes to make, as a dragged slider's.
    double rate = 1.2;
    for (int move = 0; move < 40 && heads.dropped() == 0; ++move) {
        rate += 0.01;
        loops.setRate(rate);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_GT(heads.dropped(), 0u);
    for (auto& player : loops.players)
        EXPECT_TRUE(eventually([&] { return hasHeadAt(player, rate); }));
}

TEST(BackgroundStretch, CopiesAtARateLeftBehindAreFreedOnceTheTempoRestsElsewhere)
{
    TemporaryDirectory directory;
    Loops loops(directory, 3);
    auto& copies = loops.graph->engine.stretchedCopies();
    loops.setRate(1.5);
    for (auto& player : loops.players)
        ASSERT_TRUE(eventually([&] { return hasCopyAt(player, 1.5); }, 30s));
    EXPECT_GT(copies.bytes(), 0u);

    loops.setRate(1.0);
    EXPECT_TRUE(eventually([&] { return copies.bytes() == 0; }));
    for (auto& player : loops.players)
        EXPECT_EQ(filePlayer(player).voice().copy(), nullptr);
}

TEST(BackgroundStretch, ATapRightAfterAMoveStartsAtOnceWithTheHeadMadeBeforeItThenTakesUpTheNewRate)
{
    TemporaryDirectory directory;
    writeMp3(directory.path() / "loop.mp3", sine(440, 2 * 44100));
    OfflineGraph graph(directory.path() / "loop.mp3", 256, StretchTiming::Ahead);
    graph.timePitch->setRate(1.2);
    ASSERT_TRUE(eventually([&] { return hasHeadAt(graph.player, 1.2); }));
    const auto* before = filePlayer(graph.player).heads().current();

    graph.timePitch->setRate(1.3);
    graph.player->play(0, 0);
    auto heard = graph.pull(256);
    EXPECT_TRUE(std::equal(heard.left.begin(), heard.left.end(), before->left.begin()));
    auto& voice = filePlayer(graph.player).voice();
    // At the pace of a sound card, for the stream to take over.
    for (int period = 0; period < 8; ++period) {
        std::this_thread::sleep_for(6ms);
        graph.pull(256);
    }
    EXPECT_FALSE(voice.reads(before));
    EXPECT_TRUE(graph.player->isPlaying());
}

// Heads made one after another, as the tempo moves, never write over one that a play may still read.
TEST(BackgroundStretch, AHeadIsNotMadeOverOneAPlayMayStillRead)
{
    TemporaryDirectory directory;
    writeMp3(directory.path() / "loop.mp3", sine(440, 44100));
    auto decoded = decodeMp3((directory.path() / "loop.mp3").string(), 44100);
    ASSERT_FALSE(decoded.isError());
    const auto& audio = decoded.value();
    Stretcher stretcher(44100);
    LoopHeads heads;
    auto readByNone = [](const LoopHead*) { return false; };
    auto notCancelled = [] { return false; };

    std::vector<const LoopHead*> made;
    for (double rate : { 1.1, 1.2, 1.3 }) {
        ASSERT_TRUE(heads.make(audio, rate, stretcher, readByNone, notCancelled)) << rate;
        made.push_back(heads.current());
    }
    // The heads at 1.1 and 1.2 may be in a play command on its way to the audio thread.
    EXPECT_FALSE(heads.make(audio, 1.4, stretcher, readByNone, notCancelled));
    EXPECT_EQ(heads.current(), made.back());

    std::this_thread::sleep_for(1100ms);
    // Nor while a play reads them.
    auto readByAll = [](const LoopHead*) { return true; };
    EXPECT_FALSE(heads.make(audio, 1.4, stretcher, readByAll, notCancelled));
    auto readingFirst = [&](const LoopHead* head) { return head == made[0]; };
    ASSERT_TRUE(heads.make(audio, 1.4, stretcher, readingFirst, notCancelled));
    EXPECT_EQ(heads.current(), made[1]);
    EXPECT_EQ(heads.current()->rate, 1.4);
    EXPECT_EQ(made[0]->rate, 1.1);

    // A head stopped part way is not made.
    EXPECT_FALSE(heads.make(audio, 1.5, stretcher, readByNone, [] { return true; }));
    EXPECT_EQ(heads.current()->rate, 1.4);
}

} // namespace
