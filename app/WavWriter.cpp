/*
 * Turns separate left and right channels into a WAV stream. open() writes a header for zero frames
 * to reserve its place, write() appends interleaved samples and counts frames, and finish()
 * overwrites the header with the real sizes before it renames the file. The calls must come in
 * that order, as they share the stream's position. A failure in write() stays in the stream's
 * state until finish() tests it.
 */
#include "app/WavWriter.h"

#include <bit>
#include <unistd.h>

namespace tilebeat {

namespace {

constexpr std::uint16_t floatFormat = 3;
constexpr std::uint16_t channels = 2;
constexpr std::uint16_t bytesPerSample = 4;
// RIFF header, "fmt " chunk with its extension size, "fact" chunk, "data" chunk header.
constexpr std::uint32_t headerBytes = 12 + 26 + 12 + 8;

// Writes the lowest byte first whatever the machine's own order, as RIFF needs: 44100 in 32 bits
// becomes 44 ac 00 00.
template<typename Value> void put(std::ofstream& file, Value value)
{
    for (std::size_t byte = 0; byte < sizeof(Value); ++byte)
        file.put(static_cast<char>((value >> (8 * byte)) & 0xff));
}

void putSample(std::ofstream& file, float sample)
{
    put(file, std::bit_cast<std::uint32_t>(sample));
}

} // namespace

WavWriter::WavWriter(std::filesystem::path path, unsigned sampleRate)
    : m_path(std::move(path))
    , m_temporaryPath(m_path.string() + ".partial-" + std::to_string(getpid()))
    , m_sampleRate(sampleRate)
{
}

WavWriter::~WavWriter()
{
    if (m_finished)
        return;
    m_file.close();
    // A destructor must not throw, so a failed removal is dropped.
    std::error_code ignored;
    std::filesystem::remove(m_temporaryPath, ignored);
}

std::optional<Error> WavWriter::open()
{
    m_file.open(m_temporaryPath, std::ios::binary | std::ios::trunc);
    if (!m_file)
        return Error { "cannot write " + m_path.string() };
    writeHeader();
    return std::nullopt;
}

void WavWriter::writeHeader()
{
    std::uint32_t dataBytes = m_frames * channels * bytesPerSample;
    m_file.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 frames give 800 data bytes and a size of
    // 850.
    put<std::uint32_t>(m_file, headerBytes - 8 + dataBytes);
    m_file.write("WAVEfmt ", 8);
    put<std::uint32_t>(m_file, 18);
    put<std::uint16_t>(m_file, floatFormat);
    put<std::uint16_t>(m_file, channels);
    put<std::uint32_t>(m_file, m_sampleRate);
    put<std::uint32_t>(m_file, m_sampleRate * channels * bytesPerSample);
    // The product is an int, so without the explicit type this field would take four bytes and
    // shift the rest.
    put<std::uint16_t>(m_file, channels * bytesPerSample);
    put<std::uint16_t>(m_file, 8 * bytesPerSample);
    put<std::uint16_t>(m_file, 0);
    m_file.write("fact", 4);
    put<std::uint32_t>(m_file, 4);
    put<std::uint32_t>(m_file, m_frames);
    m_file.write("data", 4);
    put<std::uint32_t>(m_file, dataBytes);
}

void WavWriter::write(const float* left, const float* right, std::size_t frames)
{
    for (std::size_t frame = 0; frame < frames; ++frame) {
        putSample(m_file, left[frame]);
        putSample(m_file, right[frame]);
    }
    m_frames += static_cast<std::uint32_t>(frames);
}

std::optional<Error> WavWriter::finish()
{
    // The sizes are known only now.
    m_file.seekp(0);
    writeHeader();
    m_file.close();
    // Tested after closing, because the last buffered samples reach the disk only then.
    if (!m_file)
        return Error { "cannot write " + m_path.string() };
    std::error_code error;
    std::filesystem::rename(m_temporaryPath, m_path, error);
    if (error)
        return Error { "cannot write " + m_path.string() + ": " + error.message() };
    m_finished = true;
    return std::nullopt;
}

} // namespace tilebeat
