/*
 * Builds the bytes that precede the samples by appending one field after another to a string. One
 * test on the sizes picks the form: either the 32-bit fields hold the real values and the 64-bit
 * ones zero, or the 32-bit ones are all ones and the 64-bit ones count.
 */
#include "platform/audio/files/WavHeader.h"

#include <limits>

namespace tilebeat {

namespace {

constexpr std::uint16_t floatFormat = 3;
constexpr std::uint16_t channels = 2;
constexpr std::uint16_t bytesPerSample = 4;
constexpr std::uint32_t ds64Bytes = 28;
constexpr std::uint32_t unknownSize = std::numeric_limits<std::uint32_t>::max();

// Lowest byte first whatever the machine's order: 18 as 32 bits gives 12 00 00 00 in hexadecimal.
template<typename Value> void put(std::string& bytes, Value value)
{
    for (std::size_t byte = 0; byte < sizeof(Value); ++byte)
        bytes.push_back(static_cast<char>((value >> (8 * byte)) & 0xff));
}

} // namespace

std::string wavHeader(std::uint64_t frames, unsigned sampleRate)
{
    std::uint64_t dataBytes = frames * channels * bytesPerSample;
    std::uint64_t riffBytes = wavHeaderBytes - 8 + dataBytes;
    // The RIFF size leaves out its own first 8 bytes, so it is 86 + 8 * frames: 536870901 frames
    // still fit, one more makes the header RF64.
    bool large = riffBytes > unknownSize || frames > unknownSize;
    auto small = [&](std::uint64_t size) { return large ? unknownSize : static_cast<std::uint32_t>(size); };

    std::string bytes;
    bytes += large ? "RF64" : "RIFF";
    put<std::uint32_t>(bytes, small(riffBytes));
    bytes += "WAVE";
    bytes += large ? "ds64" : "JUNK";
    put<std::uint32_t>(bytes, ds64Bytes);
    put<std::uint64_t>(bytes, large ? riffBytes : 0);
    put<std::uint64_t>(bytes, large ? dataBytes : 0);
    put<std::uint64_t>(bytes, large ? frames : 0);
    put<std::uint32_t>(bytes, 0);
    bytes += "fmt ";
    // The 16 basic bytes and the 2 of the extension size, which is zero.
    put<std::uint32_t>(bytes, 18);
    put<std::uint16_t>(bytes, floatFormat);
    put<std::uint16_t>(bytes, channels);
    put<std::uint32_t>(bytes, sampleRate);
    put<std::uint32_t>(bytes, sampleRate * channels * bytesPerSample);
    put<std::uint16_t>(bytes, channels * bytesPerSample);
    put<std::uint16_t>(bytes, 8 * bytesPerSample);
    put<std::uint16_t>(bytes, 0);
    bytes += "fact";
    put<std::uint32_t>(bytes, 4);
    put<std::uint32_t>(bytes, small(frames));
    bytes += "data";
    put<std::uint32_t>(bytes, small(dataBytes));
    return bytes;
}

} // namespace tilebeat
