/*
 * Checks the bytes of the header a WAV file starts with, and what the writer does to the path it
 * is given. The header test reads single fields straight out of the returned string. The writer
 * tests share a helper that opens a target, writes one frame and finishes, and then look at what
 * the file system holds afterwards. Each of them has a temporary directory of its own, so a full
 * listing shows stray files too.
 */
#include "platform/audio/files/WavWriter.h"

#include "platform/audio/files/WavHeader.h"
#include "tests/support/TemporaryDirectory.h"

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace tilebeat;
using testing::HasSubstr;

namespace {

// Puts a little-endian number together, lowest byte first: the bytes 18 00 00 00 in hex give 24.
// `at + size` must lie within the string, and `size` may be at most 8.
std::uint64_t readNumber(const std::string& bytes, std::size_t at, std::size_t size)
{
    std::uint64_t value = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended over the
    // higher bytes. Widening before the shift makes room for shifts of up to 56 bits.
    for (std::size_t byte = 0; byte < size; ++byte)
        value |= std::uint64_t { static_cast<unsigned char>(bytes[at + byte]) } << (8 * byte);
    return value;
}

// Reads to the end of the file, which on a fifo comes only when the writing side has closed it.
std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), {} };
}

TEST(WavHeader, PastFourGibibytesTheSizesMoveToA64BitChunkAndTheDataStaysWhereItWas)
{
    auto small = wavHeader(3, 44100);
    ASSERT_EQ(small.size(), wavHeaderBytes);
    EXPECT_EQ(small.substr(0, 4), "RIFF");
    // Three frames of two floats are 24 bytes of sound. The size leaves out the 8 bytes of the tag
    // before it and of the size field itself.
    EXPECT_EQ(readNumber(small, 4, 4), wavHeaderBytes - 8 + 24);
    EXPECT_EQ(small.substr(12, 4), "JUNK");
    EXPECT_EQ(small.substr(wavHeaderBytes - 8, 4), "data");
    EXPECT_EQ(readNumber(small, wavHeaderBytes - 4, 4), 24u);

    // 2^29 frames of 8 bytes are 4 GiB: the first length that a 32-bit size cannot hold.
    std::uint64_t frames = std::uint64_t { 1 } << 29;
    auto large = wavHeader(frames, 44100);
    ASSERT_EQ(large.size(), wavHeaderBytes);
    EXPECT_EQ(large.substr(0, 4), "RF64");
    // In RF64 a 32-bit size of all ones sends the reader to the 64-bit sizes in the ds64 chunk.
    EXPECT_EQ(readNumber(large, 4, 4), 0xffffffffu);
    EXPECT_EQ(large.substr(12, 4), "ds64");
    EXPECT_EQ(readNumber(large, 20, 8), wavHeaderBytes - 8 + frames * 8);
    EXPECT_EQ(readNumber(large, 28, 8), frames * 8);
    EXPECT_EQ(readNumber(large, 36, 8), frames);
    EXPECT_EQ(large.substr(wavHeaderBytes - 8, 4), "data");
    EXPECT_EQ(readNumber(large, wavHeaderBytes - 4, 4), 0xffffffffu);
    // Everything but the sizes is the same.
    EXPECT_EQ(large.substr(48, 26), small.substr(48, 26));
}

class WavWriterTest : public testing::Test {
protected:
    // Writes one frame to `target` and says why it could not.
    std::optional<Error> writeOneFrame(const std::filesystem::path& target, float sample = 0.5f)
    {
        // An empty result means success, so the tests below expect false where the write should
        // work. The writer is destroyed on return, so callers see what it leaves behind after a
        // failure as well.
        WavWriter wav(target, 44100);
        if (auto error = wav.open())
            return error;
        if (auto error = wav.write(&sample, &sample, 1))
            return error;
        return wav.finish();
    }
    std::vector<std::string> namesInDirectory() const
    {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(directory.path()))
            names.push_back(entry.path().filename().string());
        // A directory is iterated in no set order, so the names are sorted to be compared with a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TemporaryDirectory directory;
};

TEST_F(WavWriterTest, WhatIsNotARegularFileIsWrittenIntoOrRefusedButNeverReplaced)
{
    auto fifo = directory.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string readFromFifo;
    // Opening a fifo for writing normally blocks until somebody reads it, so the reader needs a
    // thread of its own.
    std::thread reader([&] { readFromFifo = contentOf(fifo); });
    EXPECT_EQ(writeOneFrame(fifo).has_value(), false);
    reader.join();
    EXPECT_EQ(readFromFifo.size(), wavHeaderBytes + 8);
    EXPECT_EQ(readFromFifo.substr(0, 4), "RIFF");
    // A pipe cannot be wound back to correct the header, so the size of the one frame must already
    // be right when the header is sent.
    EXPECT_EQ(readNumber(readFromFifo, wavHeaderBytes - 4, 4), 8u);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    EXPECT_FALSE(writeOneFrame("/dev/null"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    auto file = directory.path() / "file.wav";
    std::ofstream(file) << "old";
    std::filesystem::create_symlink(file, directory.path() / "link.wav");
    EXPECT_FALSE(writeOneFrame(directory.path() / "link.wav"));
    EXPECT_TRUE(std::filesystem::is_symlink(directory.path() / "link.wav"));
    // The length is exactly one header and one frame, so the sound went to the file behind the
    // link and replaced its old text.
    EXPECT_EQ(contentOf(file).size(), wavHeaderBytes + 8);

    struct Refused {
        std::filesystem::path target;
        const char* problem;
    };
    std::filesystem::create_directory(directory.path() / "directory.wav");
    std::filesystem::create_symlink(directory.path() / "nothing", directory.path() / "dangling.wav");
    for (auto& [target, problem] : std::initializer_list<Refused> {
             { directory.path() / "directory.wav", "a directory" },
             { directory.path() / "dangling.wav", "a link to nothing" },
             { directory.path() / "missing" / "out.wav", "No such file or directory" },
         }) {
        auto error = writeOneFrame(target);
        ASSERT_TRUE(error) << target;
        EXPECT_THAT(error->message, HasSubstr(target.string() + ": " + problem));
    }
    EXPECT_TRUE(std::filesystem::is_directory(directory.path() / "directory.wav"));
    EXPECT_TRUE(std::filesystem::is_symlink(directory.path() / "dangling.wav"));
    // The whole listing also shows that the target of the dangling link was not created and that
    // no further file was left.
    EXPECT_EQ(namesInDirectory(),
        (std::vector<std::string> { "dangling.wav", "directory.wav", "fifo", "file.wav", "link.wav" }));
}

TEST_F(WavWriterTest, SamplesThatAreNotFiniteNumbersAreAnErrorAndLeaveNoFile)
{
    for (float sample : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN() }) {
        auto error = writeOneFrame(directory.path() / "out.wav", sample);
        ASSERT_TRUE(error) << sample;
        EXPECT_THAT(error->message, HasSubstr("not finite"));
        EXPECT_TRUE(namesInDirectory().empty());
    }
}

} // namespace
