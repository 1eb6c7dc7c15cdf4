// Decoding real mp3 files made by lame from signals synthesised here.

#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/Mp3File.h"
#include "tests/support/TestAudio.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace tilebeat;

namespace {

class Mp3Decoding : public testing::Test {
protected:
    std::filesystem::path mp3(const std::string& name, const Signal& signal)
    {
        auto path = directory.path() / name;
        writeMp3(path, signal);
        return path;
    }

    TemporaryDirectory directory;
};

TEST_F(Mp3Decoding, DecodesToExactlyTheFramesOfTheSource)
{
    // An odd length, so that padding of the last mp3 frame would show.
    auto decoded = decodeMp3(mp3("s1.mp3", sine(1000, 44100 + 123)), 44100);
    ASSERT_FALSE(decoded.isError()) << decoded.error().message;
    EXPECT_EQ(decoded.value().frameCount(), 44100u + 123);
    EXPECT_EQ(decoded.value().sampleRate, 44100u);
    // The first frame is the source's first frame: no encoder delay in front of the sine.
    EXPECT_NEAR(decoded.value().left[0], 0.0f, 0.01f);
    EXPECT_NEAR(decoded.value().left[11], 0.5f * std::sin(2 * 3.14159265 * 1000 * 11 / 44100), 0.02f);
}

TEST_F(Mp3Decoding, ConvertsOtherRatesAndDuplicatesMono)
{
    struct Case {
        unsigned sampleRate;
        unsigned channels;
    };
    for (auto [sampleRate, channels] : { Case { 48000, 2 }, Case { 44100, 1 }, Case { 48000, 1 } }) {
        SCOPED_TRACE(std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " channels");
        auto decoded = decodeMp3(mp3("s2.mp3", sine(1000, sampleRate, sampleRate, channels)), 44100);
        ASSERT_FALSE(decoded.isError()) << decoded.error().message;
        auto& audio = decoded.value();
        EXPECT_EQ(audio.sampleRate, 44100u);
        EXPECT_NEAR(static_cast<double>(audio.frameCount()), 44100, 1);
        EXPECT_NEAR(centsBetween(measureFrequency(audio.left, 1000, 40000, 44100), 1000), 0, 1);
        EXPECT_EQ(audio.left, audio.right);
    }
}

TEST_F(Mp3Decoding, RefusesWhatIsNotAWholeReadableMp3)
{
    auto whole = mp3("whole.mp3", sine(1000, 44100));
    std::ifstream wholeFile(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(wholeFile)), std::istreambuf_iterator<char>());

    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(directory.path() / name, std::ios::binary) << content;
        return directory.path() / name;
    };
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (auto& byte : noise)
        byte = static_cast<char>(random());
    std::filesystem::create_directory(directory.path() / "folder.mp3");

    struct Case {
        const char* what;
        std::filesystem::path path;
    };
    for (auto& [what, path] :
        { Case { "missing", directory.path() / "missing.mp3" }, Case { "empty", write("empty.mp3", "") },
            Case { "truncated", write("truncated.mp3", bytes.substr(0, bytes.size() / 2)) },
            Case { "random bytes", write("noise.mp3", noise) },
            Case { "a directory", directory.path() / "folder.mp3" } }) {
        SCOPED_TRACE(what);
        auto opened = Mp3File::open(Url(path.string()), 44100);
        EXPECT_TRUE(opened.isError());
    }
    EXPECT_FALSE(Mp3File::open(Url(whole.string()), 44100).isError());
}

} // namespace
