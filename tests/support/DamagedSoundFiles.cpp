#include "tests/support/DamagedSoundFiles.h"

#include "tests/support/TestAudio.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace tilebeat {

namespace {

constexpr unsigned toneRate = 48000;
// A FLAC frame of libsndfile's holds this many.
constexpr std::size_t flacBlock = 4096;

std::string bytesOf(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

std::string written(const std::filesystem::path& path, const Signal& signal, SoundFormat format)
{
    writeSoundFile(path, signal, format);
    return bytesOf(path);
}

// STREAMINFO, the first block after "fLaC" and its 4-byte header: the frame sizes at 12-17, the sample
// rate, channels, bits and the 36-bit total of frames at 18-25, the MD5 sum of the audio at 26-41.
std::string withFlacTotal(std::string flac, std::uint64_t total)
{
    flac[21] = static_cast<char>((flac[21] & 0xf0) | ((total >> 32) & 0x0f));
    for (int byte = 0; byte < 4; ++byte)
        flac[22 + byte] = static_cast<char>((total >> (24 - 8 * byte)) & 0xff);
    return flac;
}

// What `flac -c` writes into a pipe, which it cannot seek back on: no frame sizes, total or sum.
std::string asWrittenToAPipe(std::string flac)
{
    flac = withFlacTotal(std::move(flac), 0);
    for (int byte : { 12, 13, 14, 15, 16, 17 })
        flac[byte] = 0;
    for (int byte = 26; byte < 42; ++byte)
        flac[byte] = 0;
    return flac;
}

// The sample rate, and the byte rate that follows from it, of a WAV file of libsndfile's.
std::string withWavRate(std::string wav, std::uint32_t rate, std::uint32_t bytesPerFrame)
{
    for (int byte = 0; byte < 4; ++byte) {
        wav[24 + byte] = static_cast<char>((rate >> (8 * byte)) & 0xff);
        wav[28 + byte] = static_cast<char>(((rate * bytesPerFrame) >> (8 * byte)) & 0xff);
    }
    return wav;
}

// The count of mp3 frames in lame's tag, which follows its name and flags in the first frame.
std::string withTaggedMp3Frames(std::string mp3, std::uint32_t frames)
{
    auto tag = mp3.find("Info");
    for (int byte = 0; byte < 4; ++byte)
        mp3[tag + 8 + byte] = static_cast<char>((frames >> (24 - 8 * byte)) & 0xff);
    return mp3;
}

std::string mp3Written(const std::filesystem::path& path, const Signal& signal)
{
    writeMp3(path, signal);
    return bytesOf(path);
}

} // namespace

std::vector<DamagedSoundFile> damagedSoundFiles(const std::filesystem::path& scratch)
{
    auto tone = sine(440, toneRate, toneRate);
    auto flac = written(scratch / "tone.flac", tone, SoundFormat::Flac);
    auto opus = written(scratch / "tone.opus", tone, SoundFormat::Opus);
    auto vorbis = written(scratch / "tone.ogg", tone, SoundFormat::Vorbis);
    auto wav = written(scratch / "tone.wav", tone, SoundFormat::Wav16);
    auto ticks = sine(0.1, 10, 1, 1);
    auto manyChannels = sine(440, 100, toneRate, 65);
    auto silence = sine(440, 0, toneRate);
    return {
        { "written-to-a-pipe.flac", asWrittenToAPipe(flac), toneRate, toneRate, toneRate, "" },
        { "declaring-2^36-frames.flac", withFlacTotal(flac, (std::uint64_t(1) << 36) - 1), toneRate, toneRate,
            toneRate, "its header gives 68719476735 frames; plays the 48000 frames it holds" },
        { "missing-its-last-byte.flac", flac.substr(0, flac.size() - 1), toneRate, toneRate - flacBlock,
            toneRate - 1, "cut short or damaged (flac decoder lost sync); plays the" },
        { "one-byte-short.opus", opus.substr(0, opus.size() - 1), toneRate, 1, toneRate - 1,
            "cut short (its last Ogg page is missing); plays the" },
        // libsndfile writes a second of Vorbis in one page, which its last byte belongs to.
        { "one-byte-short.ogg", vorbis.substr(0, vorbis.size() - 1), toneRate, 0, 0, "no audio in the file" },
        { "declaring-1-hz.wav", written(scratch / "ticks.wav", ticks, SoundFormat::Wav16), 1, 10, 10, "" },
        { "declaring-1-mhz.wav", withWavRate(wav, 1000000, 4), 1000000, 0, 0,
            "a sample rate of 1000000 Hz, above the 768 kHz taken" },
        { "65-channels.wav", written(scratch / "many.wav", manyChannels, SoundFormat::Wav16), toneRate, 0, 0,
            "65 channels, more than the 64 taken" },
        { "no-frames.wav", written(scratch / "silence.wav", silence, SoundFormat::Wav16), toneRate, 0, 0,
            "no audio in the file" },
        { "no-bytes.flac", "", toneRate, 0, 0, "" },
        { "lame-tag-declaring-2^32-frames.mp3",
            withTaggedMp3Frames(mp3Written(scratch / "tone.mp3", tone), 0xffffffff), toneRate,
            toneRate - 2000, toneRate + 2000, "its lame tag gives" },
    };
}

} // namespace tilebeat
