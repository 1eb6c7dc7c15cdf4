// The real graph, with real mp3 files made by lame, pulled offline on the test's thread.

#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "tests/audio/OfflineGraph.h"
#include "tests/audio/ReportedEvents.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestAudio.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace tilebeat;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t loopFrames = 3 * 44100 + 77;
// A stop or a restart may fade the sound out over this many frames, no more.
constexpr std::size_t stopFrames = 64;

class GraphEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        directory = new TemporaryDirectory;
        writeMp3(loopPath(), sine(1000, loopFrames));
        auto decoded = decodeMp3(loopPath().string(), 44100);
        ASSERT_FALSE(decoded.isError());
        loop = new DecodedAudio(std::move(decoded.value()));
    }
    static void TearDownTestSuite()
    {
        delete loop;
        delete directory;
    }
    static std::filesystem::path loopPath() { return directory->path() / "s1.mp3"; }

    static inline TemporaryDirectory* directory = nullptr;
    static inline DecodedAudio* loop = nullptr;
};

TEST_F(GraphEngineTest, AtTheRecordedTempoThePlayIsTheLoopBitForBit)
{
    OfflineGraph graph(loopPath());
    graph.player->play(0, 0);
    EXPECT_TRUE(graph.player->isPlaying());
    auto rendered = graph.renderPlay();
    EXPECT_EQ(rendered.left, loop->left);
    EXPECT_EQ(rendered.right, loop->right);
}

TEST_F(GraphEngineTest, OtherRatesKeepThePitchAndLastTheLengthOverTheRate)
{
    for (double rate : { 0.5, 1.5, 2.0 }) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        OfflineGraph graph(loopPath());
        graph.timePitch->setRate(rate);
        graph.player->play(0, 0);
        auto rendered = graph.renderPlay();

        EXPECT_NEAR(static_cast<double>(rendered.frameCount()), loopFrames / rate, 64);
        auto frames = rendered.frameCount();
        EXPECT_NEAR(
            centsBetween(measureFrequency(rendered.left, frames / 10, frames * 9 / 10, 44100), 1000), 0, 5);
        // No leading silence: the tone is there from the first frames. The stretcher softens an attack
        // out of silence for about 600 frames at half speed, so its level is checked after those.
        auto level = 0.5 / std::sqrt(2);
        EXPECT_GT(rootMeanSquare(rendered.left, 0, 128), level / 3);
        EXPECT_NEAR(rootMeanSquare(rendered.left, 640, 2048), level, 0.05);
        EXPECT_NEAR(rootMeanSquare(rendered.left, frames - 1024, frames), level, 0.05);
    }
}

TEST_F(GraphEngineTest, APlayOfNoFramesEndsAtOnceAtAnyRate)
{
    for (double rate : { 1.0, 1.5 }) {
        OfflineGraph graph(loopPath());
        graph.timePitch->setRate(rate);
        // From the end of the file to its end.
        graph.player->play(loopFrames / 44100.0 + 1, 0);
        EXPECT_EQ(graph.renderPlay().frameCount(), 0u) << rate;
        EXPECT_FALSE(graph.player->isPlaying()) << rate;
    }
}

TEST_F(GraphEngineTest, TheRateIsClamped)
{
    OfflineGraph graph(loopPath());
    struct Case {
        double asked;
        double kept;
    };
    for (auto [asked, kept] :
        { Case { 100, 32 }, Case { 0.001, 1.0 / 32 }, Case { 0, 1.0 / 32 }, Case { 1.25, 1.25 } }) {
        graph.timePitch->setRate(asked);
        EXPECT_EQ(graph.timePitch->rate(), kept) << asked;
    }
}

TEST_F(GraphEngineTest, VolumeIsALinearGain)
{
    OfflineGraph graph(loopPath());
    graph.player->setVolume(0.5);
    graph.player->play(0, 0);
    auto rendered = graph.renderPlay();
    ASSERT_EQ(rendered.frameCount(), loop->frameCount());
    for (std::size_t frame = 0; frame < loop->frameCount(); ++frame)
        ASSERT_EQ(rendered.left[frame], loop->left[frame] * 0.5f) << frame;
}

TEST_F(GraphEngineTest, PlayWhilePlayingRestartsFromTheFirstFrame)
{
    for (double rate : { 1.0, 1.5 }) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        OfflineGraph graph(loopPath());
        graph.timePitch->setRate(rate);
        graph.player->play(0, 0);
        graph.pull(10 * 1024);
        graph.player->play(0, 0);
        EXPECT_TRUE(graph.player->isPlaying());
        auto restarted = graph.pull(4096);
        if (rate == 1.0) {
            // After the fade of the earlier play, the loop again from its first frame.
            for (std::size_t frame = stopFrames; frame < 4096; ++frame)
                ASSERT_EQ(restarted.left[frame], loop->left[frame - stopFrames]) << frame;
        }
        auto rest = graph.renderPlay();
        EXPECT_NEAR(static_cast<double>(4096 + rest.frameCount()), loopFrames / rate, 64);
    }
}

// At the recorded tempo the frames are known exactly: the fade of a stop, and that of a re-trigger
// followed by the loop from its first frame, are checked against buffers made from the loop itself.
TEST_F(GraphEngineTest, TheStopFadeAndTheRetriggerFadeAreTheLoopRampedOver64Frames)
{
    constexpr std::size_t playedFrames = 5000;
    auto ramp = [](std::size_t frame) { return static_cast<float>(stopFrames - frame) / stopFrames; };
    {
        OfflineGraph graph(loopPath());
        graph.player->play(0, 0);
        graph.pull(playedFrames);
        graph.player->stop();
        auto after = graph.pull(1024);
        for (std::size_t frame = 0; frame < 1024; ++frame) {
            float expected = frame < stopFrames ? loop->left[playedFrames + frame] * ramp(frame) : 0.0f;
            ASSERT_EQ(after.left[frame], expected) << frame;
        }
    }
    OfflineGraph graph(loopPath());
    graph.player->play(0, 0);
    graph.pull(playedFrames);
    graph.player->play(0, 0);
    auto after = graph.pull(1024);
    for (std::size_t frame = 0; frame < 1024; ++frame) {
        float expected = frame < stopFrames ? loop->left[playedFrames + frame] * ramp(frame)
                                            : loop->left[frame - stopFrames];
        ASSERT_EQ(after.left[frame], expected) << frame;
    }
}

// A switch from one loop to another, as the loop engine makes it: the new loop sounds from the frame
// after the old one's fade, at every rate.
TEST_F(GraphEngineTest, ASwitchLeavesNoSilentFrameBetweenTheLoops)
{
    for (double rate : { 1.0, 1.5, 0.75 }) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        OfflineGraph graph(loopPath(), 256);
        auto other = graph.addLoop(loopPath());
        graph.timePitch->setRate(rate);
        graph.otherLoops[0]->setRate(rate);
        other->play(0, 0);
        Rendered heard = graph.pull(4096);
        for (int switches = 0; switches < 6; ++switches) {
            auto& from = switches % 2 ? *graph.player : *other;
            auto& to = switches % 2 ? *other : *graph.player;
            graph.engine.applyTogether([&] {
                from.stop();
                to.play(0, 0);
            });
            heard.append(graph.pull(256 * 7));
        }
        // A 1 kHz sine is never silent for two frames in a row.
        for (std::size_t frame = 4096; frame < heard.frameCount(); ++frame)
            ASSERT_FALSE(heard.left[frame] == 0.0f && heard.left[frame - 1] == 0.0f) << frame;
    }
}

// At full volume, switches from an 880 Hz loop to a 440 Hz one and back and re-triggers of each, made at
// points that move through the waves, never go past the louder loop's own peak: the old loop's fade has
// ended before the new one's first frame. A play asked for again during a fade cuts nothing short: no
// step is larger than the tones' own.
TEST_F(GraphEngineTest, ASwitchOrARetriggerNeverGoesPastTheLouderLoopsPeak)
{
    auto high = directory->path() / "s2.mp3";
    auto low = directory->path() / "s3.mp3";
    writeMp3(high, sine(880, 44100, 44100, 2, 0.7f));
    writeMp3(low, sine(440, 44100, 44100, 2, 0.7f));
    float loudest = 0;
    for (const auto& path : { high, low }) {
        auto decoded = decodeMp3(path.string(), 44100);
        ASSERT_FALSE(decoded.isError());
        for (float sample : decoded.value().left)
            loudest = std::max(loudest, std::fabs(sample));
    }
    for (double rate : { 1.0, 1.5 }) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        OfflineGraph graph(high, 256);
        auto other = graph.addLoop(low);
        graph.timePitch->setRate(rate);
        graph.otherLoops[0]->setRate(rate);
        std::array players { graph.player.get(), other.get() };
        // As the loop engine plays a loop: every player stopped, then the one played.
        auto playOnly = [&](PlayerNode& played) {
            graph.engine.applyTogether([&] {
                for (auto* player : players)
                    player->stop();
                played.play(0, 0);
            });
        };
        float heardPeak = 0;
        float largestStep = 0;
        float last = 0;
        auto listen = [&](std::size_t frames) {
            for (float sample : graph.pull(frames).left) {
                heardPeak = std::max(heardPeak, std::fabs(sample));
                largestStep = std::max(largestStep, std::fabs(sample - last));
                last = sample;
            }
        };
        graph.player->play(0, 0);
        listen(2000);
        for (std::size_t step = 0; step < 40; ++step) {
            auto& played = *players[step % 2];
            playOnly(played);
            listen(500 + 7 * step);
            playOnly(played);
            listen(20);
            playOnly(played);
            listen(500 + 11 * step);
        }
        EXPECT_LE(heardPeak, loudest);
        EXPECT_GT(heardPeak, loudest * 0.9f);
        EXPECT_LT(largestStep, 0.12f);
    }
}

// The stop and the play of a switch reach the audio thread together, even when it runs a period while
// the switch is being made: that period still hears the old loop whole, and the next one the switch.
TEST_F(GraphEngineTest, ASwitchReachesTheAudioThreadInOnePeriod)
{
    OfflineGraph graph(loopPath(), 256);
    auto other = graph.addLoop(loopPath());
    other->play(0, 0);
    Rendered heard = graph.pull(4096);
    graph.engine.applyTogether([&] {
        other->stop();
        heard.append(graph.pull(256));
        graph.player->play(0, 0);
    });
    heard.append(graph.pull(256 * 4));
    EXPECT_TRUE(graph.player->isPlaying());
    // A 1 kHz sine is never silent for two frames in a row.
    for (std::size_t frame = 1; frame < heard.frameCount(); ++frame)
        ASSERT_FALSE(heard.left[frame] == 0.0f && heard.left[frame - 1] == 0.0f) << frame;
}

// Once the tempo has rested, a play at another rate starts with the loop's head, stretched ahead: from
// the first frame of the next period, at its full level.
TEST_F(GraphEngineTest, APlayAtAnotherRateStartsWithItsHeadAtFullLevel)
{
    OfflineGraph graph(loopPath(), 256);
    graph.timePitch->setRate(1.5);
    auto& player = static_cast<FilePlayer&>(*graph.player);
    ASSERT_TRUE(eventually([&] {
        const auto* head = player.heads().current();
        return head && head->rate == 1.5;
    }));
    graph.player->play(0, 0);
    auto heard = graph.pull(LoopHeads::headFrames + 4096);
    const auto& head = *player.heads().current();
    for (std::size_t frame = 0; frame < 256; ++frame)
        ASSERT_EQ(heard.left[frame], head.left[frame]) << frame;
    // Past the head the stream goes on with the same sound: no step larger than the sine's own.
    float largestStep = 0;
    for (std::size_t frame = 1; frame < heard.frameCount(); ++frame)
        largestStep = std::max(largestStep, std::fabs(heard.left[frame] - heard.left[frame - 1]));
    EXPECT_LT(largestStep, 0.12f);
    EXPECT_NEAR(rootMeanSquare(heard.left, 0, 512), rootMeanSquare(heard.left, 4096, 8192), 0.05);
}

TEST_F(GraphEngineTest, StopSilencesWithinTheFade)
{
    for (double rate : { 1.0, 0.75 }) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        OfflineGraph graph(loopPath());
        graph.timePitch->setRate(rate);
        graph.player->play(0, 0);
        graph.pull(5000);
        graph.player->stop();
        EXPECT_FALSE(graph.player->isPlaying());
        auto after = graph.pull(2048);
        for (std::size_t frame = stopFrames; frame < after.frameCount(); ++frame)
            ASSERT_EQ(after.left[frame], 0.0f) << frame;
        EXPECT_GT(std::fabs(after.left[0]) + std::fabs(after.left[1]) + std::fabs(after.left[2]), 0.0f);
    }
}

TEST_F(GraphEngineTest, TheNaturalEndClearsThePlayingFlag)
{
    OfflineGraph graph(loopPath());
    graph.player->play(0, 0);
    graph.pull(loopFrames - 1);
    EXPECT_TRUE(graph.player->isPlaying());
    graph.pull(1);
    EXPECT_FALSE(graph.player->isPlaying());
    graph.player->stop();
    EXPECT_FALSE(graph.player->isPlaying());
}

TEST_F(GraphEngineTest, TheNaturalEndIsReportedOnceOnTheMainQueue)
{
    ReportedEvents events;
    OfflineGraph graph(loopPath());
    events.follow(*graph.player);
    graph.player->play(0, 0);
    graph.renderPlay();
    graph.pull(4096);
    EXPECT_EQ(events.waitFor(1), std::vector { PlayEvent::ReachedEnd });
    // A stop, a play cut short by another and a play stopped before its end are no natural end.
    graph.player->stop();
    graph.player->play(0, 0);
    graph.pull(1024);
    graph.player->play(0, 0);
    graph.pull(1024);
    graph.player->stop();
    graph.pull(4096);
    EXPECT_EQ(events.waitFor(2, std::chrono::milliseconds(300)).size(), 1u);
}

TEST_F(GraphEngineTest, TheAudioThreadStartsAPreparedPlayOnTheFrameItAsks)
{
    ReportedEvents events;
    OfflineGraph graph(loopPath(), 256);
    events.follow(*graph.player);
    constexpr std::uint32_t offset = 100;
    ASSERT_TRUE(graph.engine.audioThreadStarts().startPlay(*graph.player, offset));
    auto cycle = graph.pull(256);
    for (std::size_t frame = 0; frame < offset; ++frame)
        ASSERT_EQ(cycle.left[frame], 0.0f) << frame;
    for (std::size_t frame = offset; frame < 256; ++frame)
        ASSERT_EQ(cycle.left[frame], loop->left[frame - offset]) << frame;
    EXPECT_TRUE(graph.player->isPlaying());
    EXPECT_EQ(events.waitFor(1), std::vector { PlayEvent::StartedOnAudioThread });
}

// A stop and a start asked for on one frame act in the order they were asked.
TEST_F(GraphEngineTest, TheAudioThreadStopsEveryLoopOnTheFrameItAsks)
{
    constexpr std::uint32_t offset = 100;
    auto ramp = [](std::size_t frame) { return static_cast<float>(stopFrames - frame) / stopFrames; };
    for (bool startedAfter : { false, true }) {
        SCOPED_TRACE(startedAfter ? "a start after it" : "alone");
        OfflineGraph graph(loopPath(), 256);
        graph.player->play(0, 0);
        graph.pull(1000);
        auto& starts = graph.engine.audioThreadStarts();
        ASSERT_TRUE(starts.stopAll(offset));
        if (startedAfter) {
            ASSERT_TRUE(starts.startPlay(*graph.player, offset));
        }
        auto cycle = graph.pull(256);
        EXPECT_EQ(graph.player->isPlaying(), startedAfter);
        for (std::size_t frame = 0; frame < 256; ++frame) {
            float expected = 0;
            if (frame < offset)
                expected = loop->left[1000 + frame];
            else if (frame < offset + stopFrames)
                expected = loop->left[1000 + frame] * ramp(frame - offset);
            else if (startedAfter)
                expected = loop->left[frame - offset - stopFrames];
            ASSERT_EQ(cycle.left[frame], expected) << frame;
        }
    }
}

TEST_F(GraphEngineTest, AnAudioThreadStartFadesOutTheLoopThatSounds)
{
    OfflineGraph graph(loopPath(), 256);
    auto other = graph.addLoop(loopPath());
    other->play(0, 0);
    graph.pull(1024);
    ASSERT_TRUE(graph.engine.audioThreadStarts().startPlay(*graph.player, 0));
    auto cycle = graph.pull(256);
    EXPECT_FALSE(other->isPlaying());
    // The fade of the other loop, then the started loop alone, from its first frame.
    for (std::size_t frame = stopFrames; frame < 256; ++frame)
        ASSERT_EQ(cycle.left[frame], loop->left[frame - stopFrames]) << frame;
}

TEST_F(GraphEngineTest, ARateChangeWhilePlayingTakesEffectWithinTwoPeriodsWithoutAClick)
{
    OfflineGraph graph(loopPath());
    graph.player->play(0, 0);
    auto heard = graph.pull(44100 / 2);
    graph.timePitch->setRate(2.0);
    for (int period = 0; period < 20; ++period)
        heard.append(graph.pull(graph.output->periodFrames()));
    heard.append(graph.renderPlay());

    // Half a second at 1x, then 2.5 seconds of loop at 2x, the new rate heard once the frames made
    // ahead at the old one are out: half of them are played too long.
    EXPECT_NEAR(
        static_cast<double>(heard.frameCount()), 44100 / 2 + (loopFrames - 44100 / 2) / 2.0, 2048 / 2 + 128);
    // The largest step of a 1 kHz sine at half scale is about 0.07; a click is a far larger one.
    float largestStep = 0;
    for (std::size_t frame = 1; frame < heard.frameCount(); ++frame)
        largestStep = std::max(largestStep, std::fabs(heard.left[frame] - heard.left[frame - 1]));
    EXPECT_LT(largestStep, 0.12f);
    EXPECT_NEAR(
        centsBetween(measureFrequency(heard.left, 44100, heard.frameCount() - 1024, 44100), 1000), 0, 5);
}

// At a period long enough for the worker to start the stretcher in (1024 frames), the worker starts the
// stream at the new rate where the play will stand once the next period has passed: the period after it
// is the first at the new rate, not one later.
TEST_F(GraphEngineTest, ATempoMoveIsHeardFromThePeriodAfterTheNext)
{
    OfflineGraph graph(loopPath(), 1024, StretchTiming::Ahead);
    auto period = graph.output->periodFrames();
    graph.player->play(0, 0);
    auto heard = graph.pull(4 * period);
    graph.timePitch->setRate(1.5);
    // At the pace of a sound card, with time for the worker that the move woke.
    for (int cycle = 0; cycle < 2; ++cycle) {
        std::this_thread::sleep_for(100ms);
        heard.append(graph.pull(period));
    }
    auto ownFrames = [&](std::size_t cycle) {
        auto from = static_cast<std::ptrdiff_t>(cycle * period);
        return std::equal(
            heard.left.begin() + from, heard.left.begin() + from + period, loop->left.begin() + from);
    };
    EXPECT_TRUE(ownFrames(4));
    EXPECT_FALSE(ownFrames(5));
}

} // namespace
