// Decoding real mp3 files made by lame from signals synthesised here, against the `mpg123` command.

#include "platform/audio/files/LoopFile.h"
#include "platform/audio/files/Mp3Decoder.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace tilebeat;

namespace {

// A file that cannot be opened gives an empty string, which the callers' checks of length then
// catch.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// What the reference decoder makes of the file: float stereo at the file's own rate, interleaved.
std::vector<float> decodedByMpg123(const std::filesystem::path& path)
{
    auto raw = path.string() + ".raw";
    // With `--stereo` a mono file comes out as two equal channels too, so that the comparison can
    // count on two samples a frame.
    auto outcome = runCommand("mpg123 -q -e f32 --stereo -s '" + path.string() + "' > '" + raw + "'");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    auto bytes = readBytes(raw);
    // Four bytes make a sample. They are copied rather than cast, as a string's bytes need not be
    // aligned for floats.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Compares sample for sample with no tolerance, so the audio must be at the file's own rate. Frame
// 3, for example, is held against samples 6 and 7 of the interleaved reference. The lengths are
// compared first, which keeps these indices in range, and the first difference ends the check,
// rather than thousands of failures being printed.
void expectDecodedAsMpg123(const DecodedAudio& audio, const std::filesystem::path& path)
{
    auto reference = decodedByMpg123(path);
    ASSERT_EQ(audio.frameCount(), reference.size() / 2);
    for (std::size_t frame = 0; frame < audio.frameCount(); ++frame) {
        if (audio.left[frame] != reference[2 * frame] || audio.right[frame] != reference[2 * frame + 1])
            FAIL() << "differs from mpg123 at frame " << frame;
    }
}

// Each test gets a directory of its own, and the helpers return the path of what they wrote there.
// A name used again replaces the earlier file, so a file has to be checked before the next one of
// its name is written.
class Mp3Decoding : public testing::Test {
protected:
    std::filesystem::path mp3(
        const std::string& name, const Signal& signal, const std::string& options = "-b 192")
    {
        auto path = directory.path() / name;
        writeMp3(path, signal, options);
        return path;
    }
    std::filesystem::path write(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // anyone reads the path.
        std::ofstream(directory.path() / name, std::ios::binary) << bytes;
        return directory.path() / name;
    }

    TemporaryDirectory directory;
};

TEST_F(Mp3Decoding, EveryEncodingOfLameDecodesAsMpg123AndToTheSourcesLengthWhenItsTagSaysIt)
{
    // Whether the file carries lame's info frame, and with it the source's exact length. It
    // decides only whether the length is checked against the source; the samples are compared with
    // mpg123 either way.
    enum class InfoFrame {
        Written,
        LeftOut,
    };
    struct Encoding {
        const char* name;
        const char* options;
        InfoFrame infoFrame;
    };
    const Encoding encodings[] = {
        { "CBR", "-b 64", InfoFrame::Written },
        { "VBR", "-V 4", InfoFrame::Written },
        { "ABR", "--abr 64", InfoFrame::Written },
        { "CBR without the info frame", "-b 64 -t", InfoFrame::LeftOut },
        { "VBR without the info frame", "-V 4 -t", InfoFrame::LeftOut },
        { "ABR without the info frame", "--abr 64 -t", InfoFrame::LeftOut },
        // Its frames are too small for the info frame, which lame then leaves out.
        { "CBR at the lowest bit rate", "-b 8", InfoFrame::LeftOut },
    };
    // MPEG 2.5, 2 and 1.
    for (unsigned sampleRate : { 8000u, 11025u, 12000u, 16000u, 22050u, 24000u, 32000u, 44100u, 48000u }) {
        for (unsigned channels : { 1u, 2u }) {
            // An odd length, so that the padding of the last mp3 frame would show.
            auto source = sine(440, sampleRate / 2 + 123, sampleRate, channels);
            // Every encoding is tried at each of the nine rates, in mono and in stereo.
            for (const auto& [name, options, infoFrame] : encodings) {
                SCOPED_TRACE(std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " channels, "
                    + name + " (" + options + ")");
                auto path = mp3("s1.mp3", source, options);
                testing::internal::CaptureStderr();
                // Opened at the file's own rate, so that nothing is resampled and the samples can
                // equal the reference exactly.
                auto file = LoopFile::open(Url(path.string()), sampleRate);
                ASSERT_FALSE(file.isError()) << file.error().message;
                // The cast pointer is a temporary, but `file` goes on owning the loop while its
                // frames are read.
                const auto& decoded = std::static_pointer_cast<LoopFile>(file.value())->loopAudio().frames();
                // An ordinary file, with or without the tag, must decode without a word on stderr.
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
                ASSERT_FALSE(decoded.isError()) << decoded.error().message;
                EXPECT_EQ(decoded.value()->sampleRate, sampleRate);
                // Without the tag, the file does not hold its source's length.
                if (infoFrame == InfoFrame::Written) {
                    // At 44100 Hz the source has 22050 + 123 = 22173 frames, which is no whole
                    // number of mp3 frames: padding left in would make the decoded sound longer.
                    EXPECT_EQ(decoded.value()->frameCount(), source.frameCount());
                }
                expectDecodedAsMpg123(*decoded.value(), path);
            }
        }
    }
}

TEST_F(Mp3Decoding, AFileWhoseTagDisagreesWithItsFramesDecodesAsMpg123AndSaysSo)
{
    // 44100 + 123 = 44223 frames, the number the message about the shortened file has to name.
    auto stereo = readBytes(mp3("stereo.mp3", sine(1000, 44100 + 123)));
    auto mono = readBytes(mp3("mono.mp3", sine(500, 30000, 44100, 1), "-V 2"));
    struct Case {
        const char* what;
        std::string bytes;
        const char* said;
    };
    // All three begin with an intact tag that does not hold for the whole: the joined files go on
    // after the frames it counts, and the shortened one ends before them.
    for (const auto& [what, bytes, said] : {
             Case { "two files joined", stereo + stereo, "several mp3 files joined" },
             Case { "a stereo CBR and a mono VBR file joined", stereo + mono, "several mp3 files joined" },
             Case { "cut short", stereo.substr(0, stereo.size() / 2), "its lame tag gives 44223 frames" },
         }) {
        SCOPED_TRACE(what);
        auto path = write("odd.mp3", bytes);
        testing::internal::CaptureStderr();
        // Both sources are at 44100 Hz, so this rate too leaves the samples unconverted for the
        // exact comparison.
        auto decoded = decodeMp3(path.string(), 44100);
        auto told = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(decoded.isError()) << decoded.error().message;
        expectDecodedAsMpg123(decoded.value(), path);
        EXPECT_NE(told.find(said), std::string::npos) << told;
        // One newline means one message, however many frames disagree with the tag.
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    }
}

TEST_F(Mp3Decoding, ConvertsOtherRatesAndDuplicatesMono)
{
    struct Case {
        unsigned sampleRate;
        unsigned channels;
    };
    for (auto [sampleRate, channels] : { Case { 48000, 2 }, Case { 44100, 1 }, Case { 48000, 1 } }) {
        SCOPED_TRACE(std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " channels");
        // One second of sound at either rate, so 44100 frames are due after conversion, give or
        // take one for rounding.
        auto decoded = decodeMp3(mp3("s2.mp3", sine(1000, sampleRate, sampleRate, channels)), 44100);
        ASSERT_FALSE(decoded.isError()) << decoded.error().message;
        auto& audio = decoded.value();
        EXPECT_EQ(audio.sampleRate, 44100u);
        EXPECT_NEAR(static_cast<double>(audio.frameCount()), 44100, 1);
        // The length alone would not show wrong resampling: 48000 Hz samples merely played at
        // 44100 would sound at 918.75 Hz, some 147 cents flat.
        EXPECT_NEAR(centsBetween(measureFrequency(audio.left, 1000, 40000, 44100), 1000), 0, 1);
        EXPECT_EQ(audio.left, audio.right);
    }
}

TEST_F(Mp3Decoding, RefusesToOpenWhatIsNotAnMp3)
{
    // A fixed seed gives the same noise in every run, so a result can be repeated.
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (auto& byte : noise)
        byte = static_cast<char>(random());
    // The name ends as an mp3's does, so the refusal has to come from what the path is.
    std::filesystem::create_directory(directory.path() / "folder.mp3");

    struct Case {
        const char* what;
        std::filesystem::path path;
    };
    for (auto& [what, path] : { Case { "missing", directory.path() / "missing.mp3" },
             Case { "empty", write("empty.mp3", "") }, Case { "random bytes", write("noise.mp3", noise) },
             Case { "a directory", directory.path() / "folder.mp3" } }) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(LoopFile::open(Url(path.string()), 44100).isError());
    }
}

TEST_F(Mp3Decoding, FramesThatCannotBeDecodedAfterOpeningAreAnError)
{
    // More garbage in the middle than the decoder searches through for the next frame.
    auto bytes = readBytes(mp3("whole.mp3", sine(1000, 44100)));
    std::mt19937 random(3);
    // The first half stays whole, so that opening succeeds and the damage is met only in decoding.
    // The fixed seed keeps the garbage the same.
    for (std::size_t at = bytes.size() / 2; at < bytes.size() / 2 + 3000; ++at)
        bytes[at] = static_cast<char>(random());
    auto path = write("damaged.mp3", bytes);

    // Opening and decoding are separate steps here, to show which of them fails: the first must
    // succeed and the second must give the error.
    auto opened = OpenMp3::open(path.string());
    ASSERT_FALSE(opened.isError()) << opened.error().message;
    auto decoded = opened.value().decode();
    ASSERT_TRUE(decoded.isError());
    EXPECT_NE(decoded.error().message.find("cannot decode"), std::string::npos) << decoded.error().message;

    // Its loop is unreadable, for the same reason.
    auto file = LoopFile::open(Url(path.string()), 44100);
    // Here the error comes from opening already, so a damaged loop is refused before it can be
    // played.
    ASSERT_TRUE(file.isError());
    EXPECT_EQ(file.error().message, decoded.error().message);
}

} // namespace
