// A loop's frames converted for the output's rate, on the worker pool, from real mp3 files.

#include "platform/audio/files/LoopFile.h"
#include "platform/pool/WorkerPool.h"
#include "tests/support/TestAudio.h"

#include <functional>
#include <gtest/gtest.h>
#include <latch>

using namespace tilebeat;

namespace {

// The 123 frames past a second make the converted lengths fractional: at 48000 Hz the loop comes
// to about 48133.9 frames, hence the tolerance of one frame below.
constexpr std::size_t loopFrames = 44100 + 123;

class LoopAudioTest : public testing::Test {
protected:
    void SetUp() override { writeMp3(path(), sine(440, loopFrames)); }

    std::filesystem::path path() const { return directory.path() / "s1.mp3"; }
    // Opens the loop afresh and returns a reference into the file that the fixture holds, so the
    // reference is good only until the next call. It throws because gtest's fatal assertions work
    // only in functions that return nothing.
    LoopAudio& open(unsigned sampleRate)
    {
        auto opened = LoopFile::open(Url(path().string()), sampleRate);
        if (opened.isError())
            throw std::runtime_error(opened.error().message);
        file = std::static_pointer_cast<LoopFile>(opened.value());
        return file->loopAudio();
    }

    TemporaryDirectory directory;
    std::shared_ptr<LoopFile> file;
};

TEST_F(LoopAudioTest, ConvertsTheDecodedLoopForEachNewRateAtItsTruePitch)
{
    auto& audio = open(44100);
    ASSERT_FALSE(audio.frames().isError());
    auto decoded = audio.frames().value();
    EXPECT_EQ(decoded->frameCount(), loopFrames);

    // The same object goes through all the rates in turn, up and down, and ends at the rate it was
    // opened with.
    for (unsigned sampleRate : { 48000u, 22050u, 96000u, 44100u }) {
        SCOPED_TRACE(std::to_string(sampleRate) + " Hz");
        audio.convertFor(sampleRate);
        EXPECT_EQ(audio.sampleRate(), sampleRate);
        const auto& frames = audio.frames();
        ASSERT_FALSE(frames.isError()) << frames.error().message;
        const auto& converted = *frames.value();
        EXPECT_EQ(converted.sampleRate, sampleRate);
        EXPECT_NEAR(static_cast<double>(converted.frameCount()),
            static_cast<double>(loopFrames) * sampleRate / 44100, 1);
        EXPECT_NEAR(
            centsBetween(
                measureFrequency(converted.left, sampleRate / 10, sampleRate * 9 / 10, sampleRate), 440),
            0, 1);
        EXPECT_EQ(converted.left, converted.right);
        // The ready frames are the very object that frames() gave, not a copy.
        EXPECT_EQ(audio.readyFrames(), &converted);
    }
    // Back at the file's own rate, the file decoded again.
    EXPECT_EQ(audio.frames().value()->left, decoded->left);
}

TEST_F(LoopAudioTest, OnlyTheFramesForTheOutputsRateAreHeld)
{
    auto& audio = open(44100);
    // A weak pointer, so that the test itself does not keep the frames alive and expiry shows what
    // the loop still holds.
    std::weak_ptr<const DecodedAudio> decoded = audio.frames().value();
    audio.convertFor(48000);
    std::weak_ptr<const DecodedAudio> converted = audio.frames().value();
    EXPECT_TRUE(decoded.expired());
    audio.convertFor(96000);
    // Asking for the frames makes sure that the conversion is done before the old ones are
    // expected to be gone.
    ASSERT_FALSE(audio.frames().isError());
    EXPECT_TRUE(converted.expired());
}

TEST_F(LoopAudioTest, ALoopWhoseFileChangedIsConvertedFromTheFramesItHolds)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
    };
    for (const auto& [what, change] : {
             Case { "removed", [](const auto& path) { std::filesystem::remove(path); } },
             Case { "replaced by another loop",
                 [](const auto& path) { writeMp3(path, sine(660, loopFrames / 2)); } },
         }) {
        SCOPED_TRACE(what);
        auto& audio = open(44100);
        // After this the loop holds frames at 48000 Hz, so the next conversion starts from
        // converted frames, not from decoded ones.
        audio.convertFor(48000);
        ASSERT_FALSE(audio.frames().isError());
        change(path());

        // The capture lasts until frames() has returned, as the conversion, and with it the
        // message, may come only then.
        testing::internal::CaptureStderr();
        audio.convertFor(22050);
        const auto& frames = audio.frames();
        auto told = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(frames.isError()) << frames.error().message;
        const auto& converted = *frames.value();
        EXPECT_EQ(converted.sampleRate, 22050u);
        // Half of 44223 frames is 22111.5. The replacement loop would give about 11055 at this
        // rate, so the length alone tells the two apart.
        EXPECT_NEAR(static_cast<double>(converted.frameCount()), loopFrames / 2.0, 2);
        // Measured from a tenth to nine tenths of a second at 22050 Hz. The pitch has to be the
        // 440 Hz of the loop first loaded, not the 660 of its replacement.
        EXPECT_NEAR(centsBetween(measureFrequency(converted.left, 2205, 19845, 22050), 440), 0, 1);
        EXPECT_NE(told.find("no longer what was loaded"), std::string::npos) << told;
        // Puts the loop back for the next case, which opens the same path.
        writeMp3(path(), sine(440, loopFrames));
    }
}

TEST_F(LoopAudioTest, TheFramesOfALoopNoWorkerHasStartedOnAreConvertedForWhoeverNeedsThem)
{
    auto& audio = open(44100);
    ASSERT_FALSE(audio.frames().isError());

    // Every decoding thread of the pool busy until the frames are there. The latches outlive the test, for
    // the workers that still leave them.
    auto workers = static_cast<std::ptrdiff_t>(WorkerPool::shared().maxThreads());
    // Each task counts `busy` down and then waits for `release`. With as many tasks as the pool
    // has threads, `busy` reaches zero only once each thread is held.
    auto busy = std::make_shared<std::latch>(workers);
    auto release = std::make_shared<std::latch>(1);
    for (std::ptrdiff_t worker = 0; worker < workers; ++worker) {
        WorkerPool::shared().add({ Work::Decode, [busy, release] {
                                      busy->count_down();
                                      release->wait();
                                  } });
    }
    // Without this wait a thread that was still free could take the conversion before
    // readyFrames() is looked at.
    busy->wait();

    audio.convertFor(48000);
    EXPECT_EQ(audio.readyFrames(), nullptr);
    // The workers are still held, so this can return only if the calling thread converts the
    // frames itself.
    const auto& frames = audio.frames();
    // The workers are let go before the assertion, which could otherwise leave the test with the
    // pool still blocked.
    release->count_down();
    ASSERT_FALSE(frames.isError());
    EXPECT_EQ(frames.value()->sampleRate, 48000u);
    EXPECT_EQ(audio.readyFrames(), frames.value().get());
}

} // namespace
