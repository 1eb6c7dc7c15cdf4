// Plays that repeat, on the real graph with real sound files, pulled offline on the test's thread: a
// hundred repeats each on its grid frame, joins no steeper than the loop's own sound, a stop that fades,
// no natural end.

#include "platform/audio/engine/FilePlayer.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/audio/ReportedEvents.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopRepeats.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

constexpr std::size_t repeats = 100;
constexpr std::size_t periodFrames = 256;
// A stop fades the sound out over this many frames, no more.
constexpr std::size_t stopFrames = 64;

// Where a play at another rate starts: its stream, right after a tempo move; the loop's head, stretched
// ahead once the tempo rested a little; or the whole play stretched ahead, once it rested longer.
enum class Start {
    Stream,
    Head,
    Copy,
};

const char* nameOf(Start start)
{
    switch (start) {
    case Start::Stream:
        return "from its stream";
    case Start::Head:
        return "from its head";
    case Start::Copy:
        return "from its whole play stretched ahead";
    }
    return "";
}

class RepeatingPlayTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = new TemporaryDirectory;
        writeSoundFile(markedPath(), markedLoop(), SoundFormat::WavFloat);
        writeSoundFile(writtenOutPath(), writtenOut(markedLoop(), repeats + 2), SoundFormat::WavFloat);
        writeSoundFile(sinePath(), sineLoop(), SoundFormat::WavFloat);
    }
    static void TearDownTestSuite() { delete directory; }
    static std::filesystem::path markedPath() { return directory->path() / "marked.wav"; }
    static std::filesystem::path writtenOutPath() { return directory->path() / "written-out.wav"; }
    static std::filesystem::path sinePath() { return directory->path() / "sine.wav"; }

    // Plays the loop repeating at `rate` from `start`, for `frames` frames.
    static Rendered playRepeating(OfflineGraph& graph, double rate, Start start, std::size_t frames)
    {
        graph.player->setRepetition(Repetition::On);
        graph.timePitch->setRate(rate);
        auto& player = static_cast<FilePlayer&>(*graph.player);
        if (start == Start::Head) {
            EXPECT_TRUE(eventually([&] {
                const auto* head = player.heads().current();
                return head && head->rate == rate;
            }));
        }
        if (start == Start::Copy) {
            EXPECT_TRUE(eventually(
                [&] {
                    const auto* copy = player.voice().copy();
                    return copy && copy->rate == rate;
                },
                std::chrono::seconds(20)));
        }
        graph.player->play(0, 0);
        return pullFrames(graph, frames);
    }
    static Rendered pullFrames(OfflineGraph& graph, std::size_t frames)
    {
        Rendered heard;
        while (heard.frameCount() < frames)
            heard.append(graph.pull(periodFrames));
        return heard;
    }
    static std::size_t framesOfRepeats(std::size_t count, std::size_t loopFrames, double rate)
    {
        return gridFrame(count, loopFrames, rate) + 2 * periodFrames;
    }

    static inline TemporaryDirectory* directory = nullptr;
};

TEST_F(RepeatingPlayTest, AtTheRecordedTempoAHundredRepeatsAreTheLoopOverAndOverBitForBit)
{
    ReportedEvents events;
    OfflineGraph graph(markedPath(), periodFrames);
    events.follow(*graph.player);
    auto frames = framesOfRepeats(repeats, markedLoopFrames, 1.0);
    auto heard = playRepeating(graph, 1.0, Start::Stream, frames);
    auto expected = writtenOut(markedLoop(), repeats + 1);
    for (std::size_t frame = 0; frame < frames; ++frame)
        ASSERT_EQ(heard.left[frame], expected.samples[2 * frame]) << frame;
    EXPECT_TRUE(graph.player->isPlaying());
    EXPECT_TRUE(events.waitFor(1, std::chrono::milliseconds(300)).empty());
}

// From its stream, a repeating play is the stretcher fed the loop round and round: sample for sample the
// one long play of the loop written out a hundred times over, whose every repeat's first input frame is
// heard at its grid frame. Its clicks lie within a hop of where they belong, as in any stretched play.
TEST_F(RepeatingPlayTest, FromItsStreamAHundredRepeatsAreOnePlayOfTheLoopWrittenOut)
{
    for (double rate : { 1.5, 0.75 }) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        auto frames = framesOfRepeats(repeats, markedLoopFrames, rate);
        OfflineGraph longPlay(writtenOutPath(), periodFrames);
        longPlay.timePitch->setRate(rate);
        longPlay.player->play(0, 0);
        auto expected = pullFrames(longPlay, frames);

        OfflineGraph graph(markedPath(), periodFrames);
        auto heard = playRepeating(graph, rate, Start::Stream, frames);
        for (std::size_t frame = 0; frame < frames; ++frame)
            ASSERT_EQ(heard.left[frame], expected.left[frame]) << frame;
        auto onsets = markerOnsets(heard.left, rate, repeats);
        for (std::size_t repeat = 0; repeat < repeats; ++repeat) {
            auto belongs
                = static_cast<double>(gridFrame(repeat, markedLoopFrames, rate)) + markerFrame / rate;
            ASSERT_NEAR(static_cast<double>(onsets[repeat]), belongs, 256) << repeat;
        }
    }
}

// From its head or its whole play stretched ahead, the play crosses over to its stream on the way: every
// repeat's click still lies within a hop of where it belongs, the hundredth as the second.
TEST_F(RepeatingPlayTest, FromItsHeadOrItsWholePlayEveryRepeatStaysOnItsGridFrame)
{
    constexpr double rate = 1.5;
    for (auto start : { Start::Head, Start::Copy }) {
        SCOPED_TRACE(nameOf(start));
        OfflineGraph graph(markedPath(), periodFrames);
        auto heard = playRepeating(graph, rate, start, framesOfRepeats(repeats, markedLoopFrames, rate));
        auto onsets = markerOnsets(heard.left, rate, repeats);
        for (std::size_t repeat = 0; repeat < repeats; ++repeat) {
            auto belongs
                = static_cast<double>(gridFrame(repeat, markedLoopFrames, rate)) + markerFrame / rate;
            ASSERT_NEAR(static_cast<double>(onsets[repeat]), belongs, 256) << repeat;
        }
    }
}

// A sine of whole cycles runs over every join as over any other frame, at every rate and from every start.
TEST_F(RepeatingPlayTest, NoJoinIsSteeperThanTheLoopsOwnSound)
{
    struct Case {
        double rate;
        Start start;
    };
    for (auto [rate, start] :
        { Case { 1.0, Start::Stream }, Case { 1.5, Start::Stream }, Case { 1.5, Start::Head },
            Case { 1.5, Start::Copy }, Case { 0.75, Start::Stream }, Case { 1.25, Start::Copy } }) {
        SCOPED_TRACE("rate " + std::to_string(rate) + " " + nameOf(start));
        OfflineGraph graph(sinePath(), periodFrames);
        auto loopFrames = sineLoop().frameCount();
        auto heard = playRepeating(graph, rate, start, framesOfRepeats(repeats, loopFrames, rate));
        auto steps = joinSteps(heard.left, loopFrames, rate);
        EXPECT_LE(steps.atJoins, steps.elsewhere);
        EXPECT_GT(steps.elsewhere, 0.05f);
    }
}

TEST_F(RepeatingPlayTest, AStopFadesARepeatingPlayWhichNeverReportsAnEnd)
{
    for (double rate : { 1.0, 1.5 }) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        ReportedEvents events;
        OfflineGraph graph(sinePath(), periodFrames);
        events.follow(*graph.player);
        auto loopFrames = sineLoop().frameCount();
        playRepeating(graph, rate, Start::Stream, framesOfRepeats(3, loopFrames, rate) + 100);
        EXPECT_TRUE(graph.player->isPlaying());
        graph.player->stop();
        EXPECT_FALSE(graph.player->isPlaying());
        auto after = graph.pull(2048);
        EXPECT_GT(std::fabs(after.left[0]) + std::fabs(after.left[1]) + std::fabs(after.left[2]), 0.0f);
        for (std::size_t frame = stopFrames; frame < after.frameCount(); ++frame)
            ASSERT_EQ(after.left[frame], 0.0f) << frame;
        EXPECT_TRUE(events.waitFor(1, std::chrono::milliseconds(300)).empty());
    }
}

// The tempo moved during a repeat, up and down: the play goes on at the new rate, round its joins,
// without a silent frame or a step beyond the loop's own.
TEST_F(RepeatingPlayTest, ATempoMoveKeepsARepeatingPlayGoing)
{
    struct Case {
        double from;
        double to;
        Start start;
    };
    for (auto [from, to, start] : { Case { 1.0, 1.5, Start::Stream }, Case { 1.5, 1.0, Start::Copy },
             Case { 1.5, 0.75, Start::Stream } }) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + " " + nameOf(start));
        OfflineGraph graph(sinePath(), periodFrames);
        auto loopFrames = sineLoop().frameCount();
        auto heard = playRepeating(graph, from, start, framesOfRepeats(2, loopFrames, from) + 3000);
        graph.timePitch->setRate(to);
        heard.append(pullFrames(graph, 6 * loopFrames));
        EXPECT_TRUE(graph.player->isPlaying());
        float largest = 0;
        for (std::size_t frame = 1; frame < heard.frameCount(); ++frame) {
            largest = std::max(largest, std::fabs(heard.left[frame] - heard.left[frame - 1]));
            ASSERT_FALSE(heard.left[frame] == 0.0f && heard.left[frame - 1] == 0.0f) << frame;
        }
        // The largest step of the half-scale 1 kHz sine is about 0.071; a click is a far larger one.
        EXPECT_LT(largest, 0.1f);
    }
}

TEST_F(RepeatingPlayTest, ThePlayedFractionStartsAgainWithEachRepeat)
{
    OfflineGraph graph(markedPath(), periodFrames);
    graph.player->setRepetition(Repetition::On);
    graph.player->play(0, 0);
    struct Case {
        std::size_t played;
        double fraction;
    };
    std::size_t pulled = 0;
    for (auto [played, fraction] : { Case { markedLoopFrames / 2, 0.5 },
             Case { markedLoopFrames * 9 / 4, 0.25 }, Case { markedLoopFrames * 3, 0.0 } }) {
        graph.pull(played - pulled);
        pulled = played;
        ASSERT_TRUE(graph.player->playedFraction());
        EXPECT_NEAR(*graph.player->playedFraction(), fraction, 0.001) << played;
    }
}

} // namespace
