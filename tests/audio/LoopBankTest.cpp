// The loop engine on the real audio graph library: real mp3 files, the real engine pulled offline.

#include "loops/AudioViewModel.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/outputs/OfflineOutput.h"
#include "platform/pool/WorkerPool.h"
#include "tests/fakes/FakeSlider.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopEngineServices.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace tilebeat;

namespace {

// Sets up a directory of three short loops and an engine whose output moves on only when a test
// pulls frames from it, so the tests decide how much time passes.
class LoopBank : public testing::Test {
protected:
    LoopBank()
        : services(directory.path())
        , output(new OfflineOutput)
        , engine(session, std::unique_ptr<OutputDriver>(output), StretchTiming::InCycle)
    {
        // The files are written out of order, and s10 is there to tell order by number from order
        // by letter, which would put it before s2. Each loop lasts 11025 frames and has its own
        // frequency, by which a test knows which one it hears.
        for (auto [name, frequency] :
            { std::pair { "s2.mp3", 500.0 }, { "s10.mp3", 750.0 }, { "s1.mp3", 1000.0 } })
            writeMp3(directory.path() / name, sine(frequency, 44100 / 4));
        AudioEngine::install(&engine);
    }
    // The engine is a member, so it is uninstalled here, before the members are destroyed.
    ~LoopBank() override { AudioEngine::install(nullptr); }

    // Renders the next `frames` frames and returns the left channel; the right one is dropped.
    std::vector<float> pull(std::size_t frames)
    {
        std::vector<float> left(frames);
        std::vector<float> right(frames);
        output->pull(left.data(), right.data(), frames);
        return left;
    }

    TemporaryDirectory directory;
    LoopEngineServices services;
    LinuxAudioSession session;
    // The engine owns the output; this pointer is for pulling from it and is good as long as the
    // engine lives. It is declared before the engine because the engine's constructor takes it.
    OfflineOutput* output;
    GraphEngine engine;
    FakeSlider tempo { 1.0f, 0.5f, 1.5f };
    FakeSlider volume { 1.0f, 0.0f, 1.0f };
};

TEST_F(LoopBank, PlaysTheLoopOfATileOnceInItsOrderAndPitch)
{
    testing::internal::CaptureStdout();
    AudioViewModel model(tempo, volume);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "s1.mp3\ns2.mp3\ns10.mp3\n");
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(session.category(), AudioSessionCategory::Ambient);
    EXPECT_EQ(session.categoryOptions(), unsigned(AudioSessionCategoryOptionMixWithOthers));
    EXPECT_TRUE(session.isActive());

    testing::internal::CaptureStdout();
    // Index 1 is the second loop in the order printed above, s2, hence the 500 Hz below.
    model.playLoop(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Players playing: 1\n");
    auto heard = pull(44100 / 4);
    EXPECT_NEAR(measureFrequency(heard, 0, heard.size(), 44100), 500, 1);
    // The pull covered the loop's whole length, so a loop that repeated would still be playing
    // here.
    EXPECT_FALSE(model.firstPlayingIndex().has_value());
}

TEST_F(LoopBank, ABankOfMoreLoopsThanTheProcessMayHoldOpenLoadsEveryLoop)
{
    // Loops that take longer to decode than to open, and room for a few more open files than there are
    // decode threads.
    auto loop = directory.path() / "long.mp3";
    writeMp3(loop, sine(440, 4 * 44100));
    constexpr std::size_t bankSize = 200;
    // The numbers run from 100 to 299, clear of the fixture's s1, s2 and s10, which makes 203
    // loops in all.
    for (std::size_t number = 100; number < 100 + bankSize; ++number)
        std::filesystem::copy_file(loop, directory.path() / ("s" + std::to_string(number) + ".mp3"));
    std::filesystem::remove(loop);
    auto openNow = static_cast<rlim_t>(std::distance(
        std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator {}));
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    auto lowered = limit;
    // Only the soft limit is lowered, so the process may raise it again afterwards. With 8 threads
    // in the pool there is room for 24 more files or so, far fewer than the 203 loops.
    lowered.rlim_cur = openNow + WorkerPool::shared().maxThreads() + 16;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        // The model is made and destroyed inside the block, so all of its loading happens under
        // the lowered limit.
        AudioViewModel model(tempo, volume);
        EXPECT_EQ(model.loopCount(), bankSize + 3);
        // A frame count above zero shows that the loop was decoded and not merely listed.
        for (auto& player : model.loopPlayers())
            EXPECT_GT(static_cast<FilePlayer&>(*player).audio().frameCount(), 0u);
    }
    setrlimit(RLIMIT_NOFILE, &limit);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LoopBank, AStoppedEngineStopsThePlayAndStartsAgain)
{
    testing::internal::CaptureStdout();
    AudioViewModel model(tempo, volume);
    model.playLoop(0);
    testing::internal::GetCapturedStdout();
    pull(1024);
    ASSERT_FALSE(engine.stop().has_value());
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(model.firstPlayingIndex().has_value());

    ASSERT_FALSE(engine.start().has_value());
    testing::internal::CaptureStdout();
    // Index 2 is s10, the loop of 750 Hz. The count of one shows that the play cut off by the stop
    // is not counted any more.
    model.playLoop(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Players playing: 1\n");
    auto heard = pull(2048);
    // 2048 frames hold only about 35 waves of 750 Hz, so the tolerance is wider than for a whole
    // loop.
    EXPECT_NEAR(measureFrequency(heard, 0, heard.size(), 44100), 750, 10);
}

// At a tempo other than the recorded one, every loop's head is stretched ahead once the tempo rests,
// so that a tap starts at once.
TEST_F(LoopBank, EveryLoopGetsItsHeadAtTheSlidersTempo)
{
    // Set before the model is made, so the model finds this tempo from the start.
    tempo.current = 1.25f;
    testing::internal::CaptureStdout();
    AudioViewModel model(tempo, volume);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(eventually([&] {
        return std::all_of(model.loopPlayers().begin(), model.loopPlayers().end(), [](auto& player) {
            // There may be no head yet, so the pointer is checked first. 1.25 is exact in both
            // float and double, so comparing with == is sound.
            const auto* head = static_cast<FilePlayer&>(*player).heads().current();
            return head && head->rate == 1.25;
        });
    }));
}

// Match tempos: each loop at its own rate, set as one change, which each loop's head and play follow.
TEST_F(LoopBank, EachLoopPlaysAtItsOwnRateWithItsHeadAtIt)
{
    testing::internal::CaptureStdout();
    AudioViewModel model(tempo, volume);
    // One rate for each loop, in the model's order: s1, s2, s10.
    const std::vector<double> rates { 1.5, 0.75, 1.25 };
    model.setRate(1.0f, rates);
    EXPECT_EQ(model.rate(), 1.0f);
    EXPECT_TRUE(eventually([&] {
        for (std::size_t loop = 0; loop < rates.size(); ++loop) {
            // A head that is missing or still at another rate means asking again, until all three
            // are right at once.
            const auto* head = static_cast<FilePlayer&>(*model.loopPlayers()[loop]).heads().current();
            if (!head || head->rate != rates[loop])
                return false;
        }
        return true;
    }));

    for (std::size_t loop : { 0u, 1u }) {
        SCOPED_TRACE(loop);
        auto& player = static_cast<FilePlayer&>(*model.loopPlayers()[loop]);
        model.playLoop(static_cast<std::int64_t>(loop));
        std::vector<float> heard;
        // The play moves on only as frames are pulled, so waiting for its end without pulling
        // would never finish.
        while (player.isPlaying()) {
            auto period = pull(256);
            heard.insert(heard.end(), period.begin(), period.end());
        }
        // `heard` grows by whole periods of 256 and so may run on past the loop's end. The frames
        // the player rendered give the true length: 11025 / 1.5 = 7350 for s1 and 11025 / 0.75 =
        // 14700 for s2. The pitch is measured up to 512 frames before that.
        auto played = static_cast<double>(player.renderedFrames());
        EXPECT_NEAR(played, 44100 / 4 / rates[loop], 64);
        // The pitch stays the loop's own: s1 at 1000 Hz, s2 at 500 Hz.
        EXPECT_NEAR(measureFrequency(heard, 0, static_cast<std::size_t>(played) - 512, 44100),
            loop == 0 ? 1000 : 500, 10);
    }
    testing::internal::GetCapturedStdout();
}

} // namespace
