/*
 * Makes test tones, encodes them as mp3 by way of a temporary 16-bit WAV file and the lame
 * command, and measures the pitch and level of recordings. Signals are interleaved, while the
 * measurements take a single channel.
 */
#include "tests/support/TestAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace tilebeat {

namespace {

// Writes the low byte first whatever the host's byte order: 44100, which is 0xAC44, goes out as 44
// AC.
template<typename Value> void writeLittleEndian(std::ofstream& file, Value value)
{
    for (std::size_t byte = 0; byte < sizeof(Value); ++byte)
        file.put(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * byte)) & 0xff));
}

void writeWav16(const std::filesystem::path& path, const Signal& signal)
{
    std::ofstream file(path, std::ios::binary);
    auto dataBytes = static_cast<std::uint32_t>(signal.samples.size() * 2);
    file.write("RIFF", 4);
    // The RIFF size leaves out its own field and the one before it: 36 more header bytes, then the
    // samples.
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
    // Samples must lie between -1 and 1: 0.5 becomes 16384, but a larger value than 1 would wrap
    // round in the 16-bit cast, not clip.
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

void writeMp3(const std::filesystem::path& path, const Signal& signal)
{
    auto wav = path;
    // For "tone.mp3" this gives "tone.source.wav" in the same directory.
    wav.replace_extension(".source.wav");
    writeWav16(wav, signal);
    // The single quotes let paths hold spaces; a path must not contain a single quote itself.
    std::string command = "lame --quiet --noreplaygain -b 192 "
        + std::string(signal.channels == 1 ? "-m m " : "") + "'" + wav.string() + "' '" + path.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("lame failed: " + command);
    std::filesystem::remove(wav);
}

// Averages over whole periods: n upward crossings span n - 1 of them. Crossings at frames 100, 200
// and 300 at 44,100 Hz give 2 * 44100 / 200 = 441 Hz. With fewer than two there is no period to
// measure, and the result is 0.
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
            // Places the crossing between the two samples on a straight line: -0.1 followed by 0.3
            // crosses a quarter of a frame after the first.
            double at = static_cast<double>(frame - 1) + before / (before - after);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return static_cast<double>(crossings - 1) * sampleRate / (last - first);
}

// At 44,100 Hz a window is 2205 frames, and a rest shorter than that is left out. A dropout spoils
// only the windows it touches, which the median then passes over as long as they are few.
double medianFrequency(const std::vector<float>& channel, std::size_t fromFrame, unsigned sampleRate)
{
    std::size_t window = sampleRate / 20;
    std::vector<double> frequencies;
    for (auto from = fromFrame; from + window <= channel.size(); from += window)
        frequencies.push_back(measureFrequency(channel, from, from + window, sampleRate));
    if (frequencies.size() < 5)
        return 0;
    auto middle = frequencies.begin() + static_cast<std::ptrdiff_t>(frequencies.size() / 2);
    // Sorts only as far as the middle needs; of six windows it takes the fourth lowest.
    std::nth_element(frequencies.begin(), middle, frequencies.end());
    return *middle;
}

// Positive when `frequency` is the higher one; an octave is 1200, a semitone 100.
double centsBetween(double frequency, double reference)
{
    return 1200 * std::log2(frequency / reference);
}

// The range must not be empty and must end within `channel`, as neither is checked here.
double rootMeanSquare(const std::vector<float>& channel, std::size_t fromFrame, std::size_t endFrame)
{
    double sum = 0;
    for (std::size_t frame = fromFrame; frame < endFrame; ++frame)
        sum += static_cast<double>(channel[frame]) * channel[frame];
    return std::sqrt(sum / static_cast<double>(endFrame - fromFrame));
}

} // namespace tilebeat
