// Runs the real binary's render command against loops made by the test with lame.

#include "platform/audio/files/Mp3Decoder.h"
#include "platform/audio/stretch/OfflineStretch.h"
#include "tests/support/DamagedSoundFiles.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace tilebeat;

namespace {

// The arguments reach the shell as they are, which lets a test add a pipe or a redirection to
// them.
tilebeat::CommandOutcome run(const std::string& arguments)
{
    return tilebeat::runCommand(std::string(TILEBEAT_BINARY) + " " + arguments);
}

// Reads four bytes with the lowest first, as WAV stores its numbers: 01 02 00 00 gives 513. The
// step through unsigned char keeps a byte of 0x80 or more from being extended with its sign into
// the higher bits. The caller makes sure that four bytes are there.
std::uint32_t readUnsigned(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t byte = 0; byte < 4; ++byte)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + byte])) << (8 * byte);
    return value;
}

struct Wav {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// Walks the chunks and takes the two it knows, passing over others by their size. It reads the
// samples as 32-bit floats in stereo whatever the header says, so a test that relies on them
// checks the format and channels too.
Wav readWav(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Wav wav;
    // The first 12 bytes are the RIFF header. Each chunk then starts with a 4-byte name and a
    // 4-byte size, and the loop ends when no whole chunk header is left.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        auto id = bytes.substr(at, 4);
        auto size = readUnsigned(bytes, at + 4);
        if (id == "fmt ") {
            // Format and channels are two 16-bit numbers side by side, read as one: 03 00 02 00
            // gives 0x00020003, with format 3 in the low half and 2 channels in the high half.
            wav.format = static_cast<std::uint16_t>(readUnsigned(bytes, at + 8) & 0xffff);
            wav.channels = static_cast<std::uint16_t>(readUnsigned(bytes, at + 8) >> 16);
            wav.sampleRate = readUnsigned(bytes, at + 12);
        } else if (id == "data") {
            // Samples alternate left and right, so a pair takes 8 bytes: a size of 16 holds 4
            // samples and gives pairs at 0 and 2. The condition needs both samples of a pair, so a
            // lone last one is left out.
            for (std::size_t sample = 0; sample + 1 < size / 4; sample += 2) {
                wav.left.push_back(std::bit_cast<float>(readUnsigned(bytes, at + 8 + 4 * sample)));
                wav.right.push_back(std::bit_cast<float>(readUnsigned(bytes, at + 12 + 4 * sample)));
            }
        }
        at += 8 + size;
    }
    return wav;
}

class RenderCommand : public testing::Test {
protected:
    void SetUp() override
    {
        // Loop 0 is a real tone, while loop 1 has a loop's name and no sound, for the failures.
        writeMp3(directory.path() / "s1.mp3", sine(1000, loopFrames));
        std::ofstream(directory.path() / "s2.mp3") << "no mp3 at all";
    }
    // The test's arguments come last, so they may end in a redirection.
    std::string render(const std::string& arguments)
    {
        return "render --resources " + directory.path().string() + " " + arguments;
    }

    // Not a round number, so that a render cut or padded to whole seconds or blocks shows up in
    // its length.
    static constexpr std::size_t loopFrames = 44100 + 321;
    TemporaryDirectory directory;
};

TEST_F(RenderCommand, WritesExactlyWhatThePlayProduced)
{
    auto wavPath = directory.path() / "out.wav";
    auto outcome = run(render("--loop 0 -o " + wavPath.string()));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // A render that succeeds says nothing, on standard error either.
    EXPECT_EQ(outcome.output, "");

    auto wav = readWav(wavPath);
    // 3 is the WAV format number for floating-point samples.
    EXPECT_EQ(wav.format, 3);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 44100u);
    auto decoded = decodeMp3((directory.path() / "s1.mp3").string(), 44100);
    ASSERT_FALSE(decoded.isError());
    // Exact equality is possible because floats are stored without rounding and the loop is
    // decoded at the output's rate.
    EXPECT_EQ(wav.left, decoded.value().left);
    EXPECT_EQ(wav.right, decoded.value().right);
}

TEST_F(RenderCommand, TempoAndVolumeShapeThePlay)
{
    auto wavPath = directory.path() / "out.wav";
    auto outcome = run(render("--loop 0 --tempo 1.5 --volume 0.5 -o " + wavPath.string()));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto wav = readWav(wavPath);
    // Played 1.5 times as fast, 44421 frames become 29614.
    EXPECT_NEAR(static_cast<double>(wav.left.size()), loopFrames / 1.5, 64);
    // The tone peaks at 0.5, so half the volume gives 0.25, and a sine's root mean square is its
    // peak over the square root of two: about 0.177. The 2048 frames at each end are left out,
    // where the sound starts and stops.
    EXPECT_NEAR(rootMeanSquare(wav.left, 2048, wav.left.size() - 2048), 0.25 / std::sqrt(2), 0.02);
}

TEST_F(RenderCommand, AtAnotherTempoWritesTheLoopStretchedWholeWithTheOfflineEngine)
{
    auto wavPath = directory.path() / "out.wav";
    auto outcome = run(render("--loop 0 --tempo 1.5 -o " + wavPath.string()));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto wav = readWav(wavPath);
    auto decoded = decodeMp3((directory.path() / "s1.mp3").string(), 44100);
    ASSERT_FALSE(decoded.isError());
    // The test stretches the same decoded loop itself. Equality to the last sample holds only if
    // the command stretches the loop in one piece, with the same engine and rate.
    auto stretched = stretchOffline(decoded.value(), 1.5);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(wav.left, stretched->left);
    EXPECT_EQ(wav.right, stretched->right);
}

TEST_F(RenderCommand, FailsWithOneLineAndLeavesNoFile)
{
    auto wavPath = directory.path() / "out.wav";
    // Loop 1 exists but cannot be decoded, and loop 2 is past the end of the list.
    for (auto* loop : { "1", "2" }) {
        SCOPED_TRACE(std::string("loop ") + loop);
        auto outcome = run(render(std::string("--loop ") + loop + " -o " + wavPath.string()));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
    }
    auto unwritable = run(render("--loop 0 -o " + (directory.path() / "missing" / "out.wav").string()));
    EXPECT_EQ(unwritable.status, 1);
    // Looking at the whole directory, not just for out.wav, also catches a partial file left under
    // another name. The entries come in no set order, hence the sort.
    std::vector<std::string> left;
    for (auto& entry : std::filesystem::directory_iterator(directory.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string> { "s1.mp3", "s2.mp3" }));
}

TEST_F(RenderCommand, ADamagedLoopRendersWhatItHoldsOrFailsWithItsReasonAndLeavesNoFile)
{
    for (const auto& file : damagedSoundFiles(directory.path())) {
        SCOPED_TRACE(file.name);
        auto folder = directory.path() / "loops";
        // Emptied for each file, so that the file at hand is the only one and therefore loop 0.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        std::ofstream(folder / file.name, std::ios::binary) << file.bytes;
        auto wavPath = directory.path() / "out.wav";
        // A render left by the previous round would make the check for a missing file fail
        // wrongly.
        std::filesystem::remove(wavPath);
        auto outcome = run(render("--loops " + folder.string() + " --loop 0 -o " + wavPath.string()));
        EXPECT_NE(outcome.output.find(file.said), std::string::npos) << outcome.output;
        if (file.isUnreadable()) {
            EXPECT_EQ(outcome.status, 1) << outcome.output;
            EXPECT_FALSE(std::filesystem::exists(wavPath));
            continue;
        }
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        // A damaged loop that still plays gives one warning and status 0; a file with nothing to
        // be said about it gives no output.
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), file.said.empty() ? 0 : 1)
            << outcome.output;
        auto wav = readWav(wavPath);
        // The fewest frames are counted at the file's own rate, so they are scaled to the
        // output's: 48000 frames at 48 kHz are 44100 here, less 64 of tolerance.
        EXPECT_GE(static_cast<double>(wav.left.size()),
            static_cast<double>(file.fewestFrames) / file.sampleRate * wav.sampleRate - 64);
    }
}

TEST_F(RenderCommand, VolumesAndTemposOutsideTheirRangesAreRefused)
{
    auto wavPath = directory.path() / "out.wav";
    // Infinity and "nan" can pass for numbers when text is parsed, and 1e-300 is above zero but
    // far too small, so a check for a positive number alone would let some of these through.
    for (auto* option : { "--volume 1e300", "--volume inf", "--volume nan", "--volume 16.5", "--volume -1",
             "--tempo 0", "--tempo 1e-300", "--tempo 33", "--tempo -inf" }) {
        auto outcome = run(render(std::string("--loop 0 ") + option + " -o " + wavPath.string()));
        EXPECT_EQ(outcome.status, 2) << option;
        EXPECT_NE(outcome.output.find("must be a number from"), std::string::npos) << outcome.output;
        EXPECT_FALSE(std::filesystem::exists(wavPath)) << option;
    }
}

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// A loop of its own at exactly 120 BPM makes the matching rate simply the session tempo divided by
// 120.
TEST_F(RenderCommand, ASessionTempoPlaysTheLoopAtItOverItsOwnAsTheSameRateWould)
{
    // A loop of 2 s with no onsets: one bar at 120 BPM, from its length.
    auto folder = directory.path() / "loops";
    std::filesystem::create_directory(folder);
    writeSoundFile(folder / "pad.wav", sine(440, 88200), SoundFormat::Wav16);
    auto renderAt = [&](const std::string& option, const char* name) {
        auto wavPath = directory.path() / name;
        auto outcome
            = run("render --loops " + folder.string() + " --loop 0 " + option + " -o " + wavPath.string());
        EXPECT_EQ(outcome.status, 0) << option << ": " << outcome.output;
        EXPECT_EQ(outcome.output, "") << option;
        // The whole file is returned, so header and samples are compared alike.
        return fileBytes(wavPath);
    };
    // Gives the shortest text that reads back as the very same number, so no digits are lost on
    // the way to the command. to_chars writes no closing zero, so the string is built from the
    // start and the end it returns.
    auto shortest = [](double number) {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
    };
    // The rates are 1, 1.25, 5/6 and 0.8125: the loop's own tempo, a faster one and two slower
    // ones.
    for (double bpm : { 120.0, 150.0, 100.0, 97.5 }) {
        SCOPED_TRACE(bpm);
        auto atBpm = renderAt("--bpm " + shortest(bpm), "bpm.wav");
        auto atRate = renderAt("--tempo=" + shortest(bpm / 120), "rate.wav");
        // Two empty files would be equal too, so the size is checked first.
        EXPECT_GT(atBpm.size(), 44100u);
        // Compared as a truth value, because EXPECT_EQ would print both files when they differ.
        EXPECT_TRUE(atBpm == atRate) << "the two renders differ";
    }
}

TEST_F(RenderCommand, ASessionTempoIsRefusedBesideARateOrWhenTheLoopsTempoCannotBeFound)
{
    auto wavPath = directory.path() / "out.wav";
    struct Case {
        const char* options;
        int status;
        const char* said;
    };
    // Status 2 is for what the arguments alone show to be wrong, status 1 for what comes out only
    // with the loop. A session tempo of 1 is within its range, but divided by any loop tempo above
    // 32 it gives a rate below 1/32.
    for (auto [options, status, said] : std::initializer_list<Case> {
             { "--loop 0 --bpm 120 --tempo 1", 2, "--tempo and --bpm cannot be given together" },
             { "--loop 0 --tempo 1 --bpm=120", 2, "--tempo and --bpm cannot be given together" },
             { "--loop 0 --bpm 0", 2, "--bpm must be a number from 1 to 1000, not '0'" },
             { "--loop 0 --bpm 1000.5", 2, "--bpm must be a number from 1 to 1000" },
             { "--loop 0 --bpm nan", 2, "--bpm must be a number from 1 to 1000" },
             // s2.mp3 holds no sound to find a tempo in.
             { "--loop 1 --bpm 120", 1, "cannot find the tempo of loop 1: " },
             { "--loop 0 --bpm 1", 1, "the rate must be from 1/32 to 32" },
         }) {
        SCOPED_TRACE(options);
        auto outcome = run(render(std::string(options) + " -o " + wavPath.string()));
        EXPECT_EQ(outcome.status, status);
        EXPECT_NE(outcome.output.find(said), std::string::npos) << outcome.output;
        EXPECT_EQ(std::count(outcome.output.begin(), outcome.output.end(), '\n'), 1) << outcome.output;
        EXPECT_FALSE(std::filesystem::exists(wavPath));
    }
}

TEST_F(RenderCommand, StandardOutputIsWrittenIntoWhetherAPipeOrAFile)
{
    auto expected = directory.path() / "expected.wav";
    ASSERT_EQ(run(render("--loop 0 -o " + expected.string())).status, 0);
    auto piped = directory.path() / "piped.wav";
    auto redirected = directory.path() / "redirected.wav";
    // The shell reports the status of cat, not of the render, so it is the comparison below that
    // shows the render worked. A pipe also cannot be rewound to fill in sizes afterwards.
    ASSERT_EQ(run(render("--loop 0 -o /dev/stdout | cat > " + piped.string())).status, 0);
    ASSERT_EQ(run(render("--loop 0 -o /dev/stdout > " + redirected.string())).status, 0);
    // The render has to write through the link and not put a finished file in its place.
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
    auto wanted = readWav(expected);
    // The samples show that the header's sizes are right, as readWav goes by them; the file size
    // shows that nothing extra was written.
    for (auto& path : { piped, redirected }) {
        auto wav = readWav(path);
        EXPECT_EQ(wav.left, wanted.left) << path;
        EXPECT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(expected)) << path;
    }
}

TEST_F(RenderCommand, ASignalRemovesThePartialFileAndEndsTheRenderByThatSignal)
{
    // Long enough at the slowest tempo that the render (first the stretch, then the writing) is still
    // running when the signal comes.
    writeMp3(directory.path() / "s1.mp3", sine(1000, 20 * 44100));
    auto wavPath = directory.path() / "out.wav";
    for (int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(strsignal(signal));
        // Started without a shell, so that the process id is the render's own: both the name of
        // the partial file and the signal depend on it.
        auto child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // 0.03125 is 1/32, the slowest rate, which makes 640 s of sound from the 20 s.
            execl(TILEBEAT_BINARY, TILEBEAT_BINARY, "render", "--resources", directory.path().c_str(),
                "--loop", "0", "--tempo", "0.03125", "-o", wavPath.c_str(), static_cast<char*>(nullptr));
            // Reached only if the program could not be started. _exit leaves without running the
            // clean-up of the copied test process.
            _exit(127);
        }
        auto partial = wavPath.string() + ".partial-" + std::to_string(child);
        // The signal must come while there is a partial file to remove. The result is kept and
        // asserted only after the wait, so that the child is ended and reaped even when no file
        // appeared.
        bool writing = eventually([&] { return std::filesystem::exists(partial); }, std::chrono::seconds(20));
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(writing);
        // The process must die of the signal itself and not exit with a status of its own, so that
        // whoever started it can tell it was interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(std::filesystem::exists(partial));
        EXPECT_FALSE(std::filesystem::exists(wavPath));
    }
}

struct FormatCase {
    const char* name;
    std::optional<SoundFormat> format; // none: mp3, made with lame
    unsigned sampleRate;
    unsigned channels;
};

// GoogleTest finds this by the type's namespace and uses it to name the case in its messages;
// otherwise it would print the raw bytes.
void PrintTo(const FormatCase& test, std::ostream* out)
{
    *out << test.name;
}

// Each case has a folder of its own with a single loop in it, which is therefore loop 0.
class RenderedFormat : public testing::TestWithParam<FormatCase> {
protected:
    TemporaryDirectory folder;
};

// Every format and shape of a user's loop plays at its true pitch and length, at the output's rate.
TEST_P(RenderedFormat, PlaysAtItsTruePitchAndLength)
{
    const auto& test = GetParam();
    constexpr double seconds = 1.5;
    constexpr double frequency = 440;
    // The same 1.5 s at every rate: 12000 frames at 8 kHz, 144000 at 96 kHz.
    auto frames = static_cast<std::size_t>(seconds * test.sampleRate);
    auto signal = sine(frequency, frames, test.sampleRate, test.channels);
    auto loop = folder.path() / test.name;
    if (test.format)
        writeSoundFile(loop, signal, *test.format);
    else
        writeMp3(loop, signal);

    auto wavPath = folder.path() / "out.wav";
    auto outcome = run("render --loops " + folder.path().string() + " --loop 0 -o " + wavPath.string());
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto wav = readWav(wavPath);
    EXPECT_EQ(wav.sampleRate, 44100u);
    // 66150 frames whatever the loop's own rate, so a loop played without converting its rate
    // would be far off, as would one with an encoder's padding left in.
    EXPECT_NEAR(static_cast<double>(wav.left.size()), seconds * 44100, 2);
    // Both sides are checked in every case, so a mono loop must sound on both and one with six
    // channels must keep its level when mixed down to two.
    for (const auto* channel : { &wav.left, &wav.right }) {
        // A tenth of a second is left out at each end, where coding and rate conversion disturb
        // the tone.
        auto measured = measureFrequency(*channel, 4410, channel->size() - 4410, 44100);
        // Two cents are about half a hertz at 440 Hz.
        EXPECT_NEAR(centsBetween(measured, frequency), 0, 2);
        EXPECT_NEAR(rootMeanSquare(*channel, 4410, channel->size() - 4410), 0.5 / std::sqrt(2), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, RenderedFormat,
    testing::Values(FormatCase { "s0.mp3", std::nullopt, 44100, 2 },
        FormatCase { "s0.mp3", std::nullopt, 22050, 1 }, FormatCase { "s0.wav", SoundFormat::Wav16, 8000, 1 },
        FormatCase { "s0.wav", SoundFormat::Wav24, 96000, 2 },
        FormatCase { "s0.wav", SoundFormat::WavFloat, 48000, 6 },
        FormatCase { "s0.flac", SoundFormat::Flac, 44100, 6 },
        FormatCase { "s0.flac", SoundFormat::Flac, 96000, 2 },
        FormatCase { "s0.ogg", SoundFormat::Vorbis, 22050, 2 },
        FormatCase { "s0.opus", SoundFormat::Opus, 48000, 2 },
        FormatCase { "s0.opus", SoundFormat::Opus, 16000, 1 },
        FormatCase { "s0.aiff", SoundFormat::Aiff, 32000, 1 }),
    [](const testing::TestParamInfo<FormatCase>& parameter) {
        const auto& test = parameter.param;
        // Test names may hold only letters, digits and underscores, so the "s0." in front is cut
        // off, dot included. The rate and the channels keep cases of the same format apart: the
        // first is mp3_44100Hz_2ch.
        return std::string(test.name).substr(3) + "_" + std::to_string(test.sampleRate) + "Hz_"
            + std::to_string(test.channels) + "ch";
    });

} // namespace
