// Decoding sound files that are damaged or declare what they do not hold: each plays what it holds, or is
// an unreadable loop with its reason, and none takes memory beyond its decoded length.

#include "tests/support/DamagedSoundFiles.h"

#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/audio/files/LoopFile.h"
#include "tests/support/TemporaryDirectory.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

class DamagedSoundFiles : public testing::Test {
protected:
    std::filesystem::path write(const DamagedSoundFile& file)
    {
        auto path = directory.path() / file.name;
        std::ofstream(path, std::ios::binary) << file.bytes;
        return path;
    }

    TemporaryDirectory directory;
};

TEST_F(DamagedSoundFiles, EachPlaysWhatItHoldsSayingSoOrIsUnreadableWithItsReason)
{
    for (const auto& file : damagedSoundFiles(directory.path())) {
        SCOPED_TRACE(file.name);
        auto path = write(file).string();
        testing::internal::CaptureStderr();
        auto opened = LoopFile::open(Url(path), file.sampleRate);
        auto told = testing::internal::GetCapturedStderr();
        if (file.isUnreadable()) {
            ASSERT_TRUE(opened.isError());
            EXPECT_EQ(opened.error().message.rfind(path + ": ", 0), 0u) << opened.error().message;
            EXPECT_NE(opened.error().message.find(file.said), std::string::npos) << opened.error().message;
            EXPECT_EQ(opened.error().message.find('\n'), std::string::npos) << opened.error().message;
            EXPECT_EQ(told, "");
            EXPECT_TRUE(openAudioFile(path).isError()) << "the check lets it through";
            continue;
        }
        ASSERT_FALSE(opened.isError()) << opened.error().message;
        EXPECT_FALSE(openAudioFile(path).isError());
        const auto& frames = std::static_pointer_cast<LoopFile>(opened.value())->loopAudio().frames();
        ASSERT_FALSE(frames.isError()) << frames.error().message;
        EXPECT_GE(frames.value()->frameCount(), file.fewestFrames);
        EXPECT_LE(frames.value()->frameCount(), file.mostFrames);
        if (file.said.empty()) {
            EXPECT_EQ(told, "");
        } else {
            EXPECT_EQ(told.rfind("tilebeat: " + path + ": ", 0), 0u) << told;
            EXPECT_NE(told.find(file.said), std::string::npos) << told;
            EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        }
    }
}

// The converter's blocks and the loop's arrays grow with the frames decoded, never with the length or the
// rate ratio the file declares: a WAV file of ten frames at 1 Hz is ten seconds at the output's rate.
TEST_F(DamagedSoundFiles, NoneTakesMoreMemoryThanTwiceItsDecodedLength)
{
    for (const auto& file : damagedSoundFiles(directory.path())) {
        if (file.isUnreadable())
            continue;
        SCOPED_TRACE(file.name);
        testing::internal::CaptureStderr();
        auto decoded = decodeAudioFile(write(file).string(), 44100);
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(decoded.isError()) << decoded.error().message;
        const auto& audio = decoded.value();
        auto seconds = static_cast<double>(file.fewestFrames) / file.sampleRate;
        EXPECT_GE(static_cast<double>(audio.frameCount()), seconds * 44100 - 64);
        EXPECT_LE(audio.left.capacity(), 2 * audio.frameCount());
        EXPECT_LE(audio.right.capacity(), 2 * audio.frameCount());
    }
}

// Inputs that broke the decoders under the fuzzer, or that would have.
TEST(SoundFileFuzzRegressions, DecodeWithoutACrashInMemoryBoundedByTheirLength)
{
    std::size_t cases = 0;
    for (auto& entry : std::filesystem::directory_iterator(TILEBEAT_FUZZ_REGRESSIONS "/sound_file")) {
        SCOPED_TRACE(entry.path().filename().string());
        ++cases;
        testing::internal::CaptureStderr();
        auto decoded = decodeAudioFile(entry.path().string(), 44100);
        testing::internal::GetCapturedStderr();
        if (decoded.isError())
            continue;
        EXPECT_LE(decoded.value().left.capacity(), 2 * decoded.value().frameCount());
        EXPECT_LE(decoded.value().right.capacity(), 2 * decoded.value().frameCount());
    }
    EXPECT_GT(cases, 0u);
}

} // namespace
