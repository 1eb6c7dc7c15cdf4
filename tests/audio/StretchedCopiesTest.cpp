// The whole plays stretched ahead in the background, in the real graph with real mp3 files.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "platform/audio/stretch/OfflineStretch.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestAudio.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;
using namespace std::chrono_literals;

namespace {

TEST(StretchedCopies, ATempoMoveDropsTheStretchForTheOldRateAndStretchesAtTheNewOneOnceItRests)
{
    TemporaryDirectory directory;
    // Long enough that its stretch is still under way when the tempo moves.
    writeMp3(directory.path() / "long.mp3", sine(440, 40 * 44100));
    OfflineGraph graph(directory.path() / "long.mp3");
    auto& copies = graph.engine.stretchedCopies();

    // A copy at a rate above 1.0 is smaller than its loop's frames, so that it fits.
    graph.timePitch->setRate(1.25);
    ASSERT_TRUE(eventually([&] { return copies.bytes() > 0; }));
    graph.timePitch->setRate(1.5);
    EXPECT_TRUE(eventually([&] { return copies.dropped() == 1; }));
    // Not before the tempo has rested.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(copies.bytes(), 0u);
    EXPECT_TRUE(eventually([&] { return hasCopyAt(graph.player, 1.5); }, 30s));
    EXPECT_FALSE(hasCopyAt(graph.player, 1.25));
    EXPECT_EQ(copies.dropped(), 1u);
}

TEST(StretchedCopies, HoldNoMoreThanTheLoopsOwnFramesAndMakeRoomForTheLoopPlayedLast)
{
    TemporaryDirectory directory;
    std::vector<std::filesystem::path> paths;
    for (int index = 0; index < 6; ++index) {
        paths.push_back(directory.path() / ("loop" + std::to_string(index) + ".mp3"));
        writeMp3(paths.back(), sine(300 + 100 * index, 2 * 44100));
    }
    OfflineGraph graph(paths[0]);
    std::vector<std::shared_ptr<PlayerNode>> players { graph.player };
    for (std::size_t index = 1; index < paths.size(); ++index)
        players.push_back(graph.addLoop(paths[index]));
    auto& copies = graph.engine.stretchedCopies();
    auto copiesMade = [&] {
        return std::count_if(
            players.begin(), players.end(), [](auto& player) { return hasCopyAt(player, 0.5); });
    };

    // At half speed a copy holds twice its loop's frames: two of the six fit in the frames of all six.
    graph.engine.applyTogether([&] {
        graph.timePitch->setRate(0.5);
        for (auto& timePitch : graph.otherLoops)
            timePitch->setRate(0.5);
    });
    ASSERT_TRUE(eventually([&] { return copiesMade() == 2; }, 30s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(copiesMade(), 2);
    EXPECT_LE(copies.bytes(), copies.limitBytes());

    auto& last = players.back();
    ASSERT_FALSE(hasCopyAt(last, 0.5));
    last->play(0, 0);
    graph.pull(1024);
    EXPECT_TRUE(eventually([&] { return hasCopyAt(last, 0.5); }, 30s));
    EXPECT_LE(copiesMade(), 2);
    EXPECT_LE(copies.bytes(), copies.limitBytes());
}

TEST(StretchedCopies, APlayOfALoopReadyAtItsRateIsItsCopy)
{
    TemporaryDirectory directory;
    writeMp3(directory.path() / "loop.mp3", sine(440, 3 * 44100 + 123));
    OfflineGraph graph(directory.path() / "loop.mp3");
    graph.timePitch->setRate(1.5);
    ASSERT_TRUE(eventually([&] { return hasCopyAt(graph.player, 1.5); }, 30s));

    graph.player->play(0, 0);
    auto played = graph.renderPlay();
    auto decoded = decodeMp3((directory.path() / "loop.mp3").string(), 44100);
    ASSERT_FALSE(decoded.isError());
    auto stretched = stretchOffline(decoded.value(), 1.5);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(played.left, stretched->left);
    EXPECT_EQ(played.right, stretched->right);
}

// The largest step between neighbouring frames from `from` to `end`.
float largestStep(const std::vector<float>& channel, std::size_t from, std::size_t end)
{
    float step = 0;
    for (auto frame = from + 1; frame < end; ++frame)
        step = std::max(step, std::abs(channel[frame] - channel[frame - 1]));
    return step;
}

// No step between frames larger than the tone's own by more than `margin`, and no silent frames, from
// past the play's first hit to before its end.
void expectSmooth(const std::vector<float>& played, const Signal& tone, float margin)
{
    float ownStep = 0;
    for (std::size_t frame = 1; frame < tone.frameCount(); ++frame)
        ownStep = std::max(ownStep, std::abs(tone.samples[2 * frame] - tone.samples[2 * frame - 2]));
    auto end = played.size() - 2048;
    EXPECT_LE(largestStep(played, 2048, end), ownStep * margin);
    std::size_t silentRun = 0;
    for (std::size_t frame = 2048; frame < end; ++frame) {
        silentRun = played[frame] == 0 ? silentRun + 1 : 0;
        ASSERT_LT(silentRun, 2u) << "at frame " << frame;
    }
}

TEST(StretchedCopies, APlayThatSoundsMovesOverToItsCopyWithoutAClickOrAGap)
{
    TemporaryDirectory directory;
    // Long enough to sound on while its copy is made.
    constexpr std::size_t loopFrames = 30 * 44100;
    auto tone = sine(440, loopFrames);
    writeMp3(directory.path() / "long.mp3", tone);
    OfflineGraph graph(directory.path() / "long.mp3", 1024, StretchTiming::InCycle);
    auto& voice = filePlayer(graph.player).voice();
    graph.timePitch->setRate(1.5);
    graph.player->play(0, 0);

    Rendered played;
    bool handedOver = false;
    while (graph.player->isPlaying() && played.frameCount() < loopFrames) {
        played.append(graph.pull(1024));
        handedOver = handedOver || (voice.copy() && voice.reads(voice.copy()));
        // At about twice real time, so that the play still sounds when its copy is made.
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(handedOver);
    auto frames = filePlayer(graph.player).renderedFrames();
    EXPECT_NEAR(static_cast<double>(frames), loopFrames / 1.5, 64);
    played.left.resize(std::min(played.frameCount(), frames));

    expectSmooth(played.left, tone, 1.05f);
}

TEST(StretchedCopies, ATempoMoveTakesAPlayOffItsCopyAtOnceWithoutAClickOrAGap)
{
    TemporaryDirectory directory;
    constexpr std::size_t loopFrames = 4 * 44100;
    writeMp3(directory.path() / "loop.mp3", sine(440, loopFrames));
    OfflineGraph graph(directory.path() / "loop.mp3", 256);
    auto& voice = filePlayer(graph.player).voice();
    graph.timePitch->setRate(1.5);
    ASSERT_TRUE(eventually([&] { return hasCopyAt(graph.player, 1.5); }, 30s));

    graph.player->play(0, 0);
    auto played = graph.pull(44100);
    ASSERT_TRUE(voice.reads(voice.copy()));
    graph.timePitch->setRate(1.2);
    // Within two periods.
    played.append(graph.pull(512));
    EXPECT_FALSE(voice.reads(voice.copy()));
    played.append(graph.renderPlay());
    EXPECT_NEAR(static_cast<double>(played.frameCount()), 44100 + (loopFrames - 1.5 * 44100) / 1.2, 1024);
    // The real-time stretcher swells a little as it takes up the new rate; a click is a far larger step.
    expectSmooth(played.left, sine(440, 64), 1.25f);
}

} // namespace
