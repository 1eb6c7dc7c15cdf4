/*
 * Synthesises test signals, writes them as sound files and measures frequency and level in
 * recorded channels. The generators return interleaved samples, while the measuring functions take
 * a single channel and frame numbers. The WAV that lame encodes is written by hand through
 * writeLittleEndian, which the acid chunk shares; the other sound formats go through libsndfile
 * and tempo tags through TagLib.
 */
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fileref.h>
#include <fstream>
#include <numbers>
#include <sndfile.h>
#include <sstream>
#include <stdexcept>
#include <tpropertymap.h>

namespace tilebeat {

namespace {

// Shifts the bytes out lowest first, whatever the host's own order: 0x8000 as 16 bits becomes 00
// 80. A float passed here would lose its fraction in the cast, so callers pass its bits instead.
template<typename Value> void writeLittleEndian(std::ostream& file, Value value)
{
    for (std::size_t byte = 0; byte < sizeof(Value); ++byte)
        file.put(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * byte)) & 0xff));
}

void writeWav16(const std::filesystem::path& path, const Signal& signal)
{
    std::ofstream file(path, std::ios::binary);
    auto dataBytes = static_cast<std::uint32_t>(signal.samples.size() * 2);
    file.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36. One stereo
    // second at 44,100 Hz has 176,400 data bytes, so 176,436 goes here.
    writeLittleEndian<std::uint32_t>(file, 36 + dataBytes);
    file.write("WAVEfmt ", 8);
    writeLittleEndian<std::uint32_t>(file, 16);
    writeLittleEndian<std::uint16_t>(file, 1);
    writeLittleEndian<std::uint16_t>(file, static_cast<std::uint16_t>(signal.channels));
    writeLittleEndian<std::uint32_t>(file, signal.sampleRate);
    writeLittleEndian<std::uint32_t>(file, signal.sampleRate * signal.channels * 2);
    writeLittleEndian<std::uint16_t>(file, static_cast<std::uint16_t>(signal.channels * 2));
    writeLittleEndian<std::uint16_t>(file, 16);
    file.write("data", 4);
    writeLittleEndian<std::uint32_t>(file, dataBytes);
    for (float sample : signal.samples)
        writeLittleEndian<std::uint16_t>(
            file, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sample * 32767))));
}

} // namespace

Signal sine(double frequency, std::size_t frames, unsigned sampleRate, unsigned channels, float amplitude)
{
    Signal signal { sampleRate, channels, {} };
    signal.samples.reserve(frames * channels);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        auto value
            = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * frame / sampleRate));
        for (unsigned channel = 0; channel < channels; ++channel)
            signal.samples.push_back(value);
    }
    return signal;
}

Signal toneFromItsPeak(double frequency, std::size_t frames, unsigned sampleRate)
{
    // A sine peaks a quarter of a period in. 441 Hz at 44,100 Hz has 100 frames a period, so 25
    // extra frames are made and their 50 stereo samples cut from the front.
    auto quarter = static_cast<std::size_t>(std::lround(sampleRate / frequency / 4));
    auto tone = sine(frequency, frames + quarter, sampleRate, 2, 0.3f);
    tone.samples.erase(tone.samples.begin(), tone.samples.begin() + static_cast<std::ptrdiff_t>(2 * quarter));
    return tone;
}

Signal clicks(double bpm, double seconds, unsigned sampleRate)
{
    auto frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
    Signal signal { sampleRate, 2, std::vector<float>(frames * 2, 0.0f) };
    for (int beat = 0; beat * 60 / bpm < seconds; ++beat) {
        // Each start is rounded from the beat's number, so no drift builds up: at 120 bpm beat 1
        // falls on frame 22,050. A burst is cut off after a tenth of a second or at the signal's
        // end.
        auto start = static_cast<std::size_t>(std::lround(beat * 60 / bpm * sampleRate));
        for (std::size_t frame = start; frame < frames && frame < start + sampleRate / 10; ++frame) {
            double time = static_cast<double>(frame - start) / sampleRate;
            auto value = static_cast<float>(
                0.8 * std::exp(-time / 0.015) * std::sin(2 * std::numbers::pi * 2000 * time));
            signal.samples[2 * frame] = signal.samples[2 * frame + 1] = value;
        }
    }
    return signal;
}

void writeSoundFile(const std::filesystem::path& path, const Signal& signal, SoundFormat format)
{
    // Indexed by SoundFormat's value, so the order has to match the enum's.
    int formats[] = {
        SF_FORMAT_WAV | SF_FORMAT_PCM_16,
        SF_FORMAT_WAV | SF_FORMAT_PCM_24,
        SF_FORMAT_WAV | SF_FORMAT_FLOAT,
        SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
        SF_FORMAT_OGG | SF_FORMAT_VORBIS,
        SF_FORMAT_OGG | SF_FORMAT_OPUS,
        SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
    };
    SF_INFO info {};
    info.samplerate = static_cast<int>(signal.sampleRate);
    info.channels = static_cast<int>(signal.channels);
    info.format = formats[static_cast<int>(format)];
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    auto frames = static_cast<sf_count_t>(signal.frameCount());
    bool written = sf_writef_float(file, signal.samples.data(), frames) == frames;
    sf_close(file);
    if (!written)
        throw std::runtime_error("cannot write the frames of " + path.string());
}

void writeBpmTag(const std::filesystem::path& path, const std::string& bpm)
{
    TagLib::FileRef file(path.c_str());
    if (file.isNull())
        throw std::runtime_error("TagLib cannot open " + path.string());
    // Edits a copy of the tags already there, so that only BPM changes; the file itself is written
    // by save().
    auto properties = file.file()->properties();
    properties.replace("BPM", TagLib::StringList(TagLib::String(bpm, TagLib::String::UTF8)));
    file.file()->setProperties(properties);
    if (!file.save())
        throw std::runtime_error("TagLib cannot save " + path.string());
}

void appendAcidChunk(const std::filesystem::path& path, int beats, float bpm)
{
    // Opening for reading as well as writing keeps the file's content, and `ate` starts the
    // writing at its end.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::ate);
    // A loop, in 4/4, with no root note; the fields between are unused.
    file.write("acid", 4);
    // The size of the fields below: 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4 bytes.
    writeLittleEndian<std::uint32_t>(file, 24);
    writeLittleEndian<std::uint32_t>(file, 0);
    writeLittleEndian<std::uint16_t>(file, 60);
    writeLittleEndian<std::uint16_t>(file, 0x8000);
    writeLittleEndian<std::uint32_t>(file, 0);
    writeLittleEndian<std::uint32_t>(file, static_cast<std::uint32_t>(beats));
    writeLittleEndian<std::uint16_t>(file, 4);
    writeLittleEndian<std::uint16_t>(file, 4);
    writeLittleEndian<std::uint32_t>(file, std::bit_cast<std::uint32_t>(bpm));
    // The RIFF size at byte 4 has to take in the new chunk: a file of 1,044 bytes grows by 32 to
    // 1,076, and 1,068 is written.
    auto riffBytes = static_cast<std::uint32_t>(file.tellp()) - 8;
    file.seekp(4);
    writeLittleEndian<std::uint32_t>(file, riffBytes);
    if (!file)
        throw std::runtime_error("cannot add an acid chunk to " + path.string());
}

void writeMp3(const std::filesystem::path& path, const Signal& signal)
{
    writeMp3(path, signal, "-b 192");
}

void writeMp3(const std::filesystem::path& path, const Signal& signal, const std::string& lameOptions)
{
    // song.mp3 gets song.source.wav beside it, removed once lame succeeds. Both paths stand in
    // single quotes in the shell command, so they must not contain one.
    auto wav = path;
    wav.replace_extension(".source.wav");
    writeWav16(wav, signal);
    // Pinned, as lame otherwise lowers the rate to suit a low bit rate.
    std::ostringstream kilohertz;
    kilohertz << signal.sampleRate / 1000.0;
    std::string command = "lame --quiet --noreplaygain " + lameOptions + " --resample " + kilohertz.str()
        + " " + std::string(signal.channels == 1 ? "-m m " : "") + "'" + wav.string() + "' '" + path.string()
        + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("lame failed: " + command);
    std::filesystem::remove(wav);
}

double measureFrequency(
    const std::vector<float>& channel, std::size_t fromFrame, std::size_t endFrame, unsigned sampleRate)
{
    double first = -1;
    double last = -1;
    std::size_t crossings = 0;
    for (std::size_t frame = fromFrame + 1; frame < endFrame && frame < channel.size(); ++frame) {
        float before = channel[frame - 1];
        float after = channel[frame];
        if (before < 0 && after >= 0) {
            // A straight line between the two samples places the crossing: -0.25 at frame 99 and
            // 0.75 at frame 100 give 99.25.
            double at = static_cast<double>(frame - 1) + before / (before - after);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // There is one period fewer than crossings: 11 of them spread over 1,000 frames at 44,100 Hz
    // make 10 periods, so 441 Hz.
    return static_cast<double>(crossings - 1) * sampleRate / (last - first);
}

// A dropout upsets only the windows it touches, and the median passes over them while they are the
// minority. At 44,100 Hz a window is 2,205 frames; a shorter remainder is left out. Of ten windows
// the sixth lowest is returned.
double medianFrequency(const std::vector<float>& channel, std::size_t fromFrame, unsigned sampleRate)
{
    std::size_t window = sampleRate / 20;
    std::vector<double> frequencies;
    for (auto from = fromFrame; from + window <= channel.size(); from += window)
        frequencies.push_back(measureFrequency(channel, from, from + window, sampleRate));
    if (frequencies.size() < 5)
        return 0;
    auto middle = frequencies.begin() + static_cast<std::ptrdiff_t>(frequencies.size() / 2);
    std::nth_element(frequencies.begin(), middle, frequencies.end());
    return *middle;
}

// Positive when `frequency` is the higher: 440 against 220 gives 1200, an octave. Both have to be
// above zero.
double centsBetween(double frequency, double reference)
{
    return 1200 * std::log2(frequency / reference);
}

double rootMeanSquare(const std::vector<float>& channel, std::size_t fromFrame, std::size_t endFrame)
{
    double sum = 0;
    for (std::size_t frame = fromFrame; frame < endFrame; ++frame)
        sum += static_cast<double>(channel[frame]) * channel[frame];
    return std::sqrt(sum / static_cast<double>(endFrame - fromFrame));
}

} // namespace tilebeat
