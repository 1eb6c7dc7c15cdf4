/*
 * Makes the benchmarks' loops inside one temporary directory, with a subdirectory for each set.
 * The constructor makes the tap, tone and rendered sets, whose getters then just return a path.
 * The larger banks, the user's folder and the decoded WAV are made on first request and reused
 * afterwards. Loops are numbered from s0 without gaps, which is also how the bundled ones are
 * found.
 */
#include "bench/Fixtures.h"

#include "bench/Measure.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace tilebeat {

namespace {

// Counts up until a number is missing, so a gap hides what follows: with s0, s1 and s3 present,
// two loops are returned.
std::vector<std::filesystem::path> bundledLoops(const std::filesystem::path& resources)
{
    std::vector<std::filesystem::path> loops;
    for (std::size_t number = 0; std::filesystem::exists(resources / ("s" + std::to_string(number) + ".mp3"));
         ++number)
        loops.push_back(resources / ("s" + std::to_string(number) + ".mp3"));
    // An empty list would also make copiesOf take a remainder by zero.
    if (loops.empty())
        throw std::runtime_error("no bundled loops in " + resources.string());
    return loops;
}

// A kick every quarter of a second: a burst of noise at its loudest from the first frame on, over a
// low sine, both dying away within the quarter.
Signal hits(double seconds)
{
    constexpr unsigned rate = 44100;
    constexpr double hitSpacing = 0.25;
    auto frames = static_cast<std::size_t>(seconds * rate);
    Signal signal { rate, 2, std::vector<float>(frames * 2) };
    // A fixed seed gives the same noise, and so the same loop, on every run.
    std::uint32_t noise = 1;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        // Time since the latest hit: 0.30 s into the signal is 0.05 s into the second hit.
        double time = std::fmod(static_cast<double>(frame) / rate, hitSpacing);
        // The unsigned product wraps modulo 2^32, which the generator relies on.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits, 0 to 16777215, are scaled to the range from -1 up to just below 1.
        double white = static_cast<double>(noise >> 8) / (1u << 23) - 1;
        // The sine is zero at the start of a hit, so the first frame is noise alone, about -0.32
        // with this seed. The peak stays below 0.6 + 0.3 = 0.9, so nothing clips.
        double value = 0.6 * white * std::exp(-time / 0.005)
            + 0.3 * std::sin(2 * std::numbers::pi * 110 * time) * std::exp(-time / 0.08);
        signal.samples[2 * frame] = static_cast<float>(value);
        signal.samples[2 * frame + 1] = static_cast<float>(value);
    }
    return signal;
}

} // namespace

Fixtures::Fixtures(std::filesystem::path bundledResources)
    : m_bundledResources(std::move(bundledResources))
{
    auto tap = m_directory.path() / "tap";
    std::filesystem::create_directories(tap);
    writeMp3(tap / "s0.mp3", hits(1.0));

    auto tones = toneLoops();
    std::filesystem::create_directories(tones);
    // 176400 frames, four seconds at 44100 Hz.
    for (auto name : { "s0.mp3", "s1.mp3" })
        writeMp3(tones / name, sine(1000, 4 * 44100));

    auto rendered = renderedLoopDirectory();
    std::filesystem::create_directories(rendered);
    // Throws when the bundled loop is missing, so the benchmark stops here and not in a later
    // figure.
    std::filesystem::copy_file(m_bundledResources / renderedLoop, rendered / renderedLoop);
}

std::vector<std::filesystem::path> Fixtures::bundledLoops() const
{
    // Qualified because the member's own name hides the free function.
    return tilebeat::bundledLoops(m_bundledResources);
}

std::filesystem::path Fixtures::bankOf(std::size_t count) const
{
    // The count is part of the directory's name, so banks of different sizes never share one.
    return copiesOf(bundledLoops(), "bank" + std::to_string(count), count);
}

std::filesystem::path Fixtures::tapLoops(std::size_t count) const
{
    return copiesOf({ tapLoop() / "s0.mp3" }, "taps" + std::to_string(count), count);
}

std::filesystem::path Fixtures::copiesOf(
    const std::vector<std::filesystem::path>& loops, const std::string& name, std::size_t count) const
{
    auto directory = m_directory.path() / name;
    // An existing directory is taken as complete; its loops are not counted again.
    if (std::filesystem::exists(directory))
        return directory;
    std::filesystem::create_directories(directory);
    // Starts over when the sources run out: with 10 loops, s10.mp3 is a copy of the first and
    // s11.mp3 of the second.
    for (std::size_t number = 0; number < count; ++number)
        std::filesystem::copy_file(
            loops[number % loops.size()], directory / ("s" + std::to_string(number) + ".mp3"));
    return directory;
}

// Loops in three shapes that take the decoder's every path: stereo at the output's rate, stereo at another
// rate, mono at another rate in 24 bits.
std::filesystem::path Fixtures::ownLoops() const
{
    auto folder = m_directory.path() / "user-loops";
    if (std::filesystem::exists(folder))
        return folder;
    std::filesystem::create_directories(folder);
    for (std::size_t index = 0; index < ownLoopCount; ++index) {
        // Lengths rise evenly with the index: the first loop lasts 2 s and the last, index 299, 8
        // s.
        double seconds = 2 + 6.0 * static_cast<double>(index) / (ownLoopCount - 1);
        auto name = "s" + std::to_string(index);
        // The shapes take turns, 100 loops of each. The index also shifts the pitch, so two loops
        // of one shape differ in content as well as length: index 0 is at 110 Hz and index 3 at
        // 113 Hz.
        switch (index % 3) {
        case 0:
            writeSoundFile(folder / (name + ".wav"),
                sine(110 + index, static_cast<std::size_t>(seconds * 44100)), SoundFormat::Wav16);
            break;
        case 1:
            writeSoundFile(folder / (name + ".flac"),
                sine(220 + index, static_cast<std::size_t>(seconds * 48000), 48000), SoundFormat::Flac);
            break;
        default:
            writeSoundFile(folder / (name + ".wav"),
                sine(330 + index, static_cast<std::size_t>(seconds * 22050), 22050, 1), SoundFormat::Wav24);
            break;
        }
    }
    return folder;
}

std::filesystem::path Fixtures::toneLoops() const
{
    return m_directory.path() / "tones";
}

std::filesystem::path Fixtures::tapLoop() const
{
    return m_directory.path() / "tap";
}

std::filesystem::path Fixtures::renderedLoopDirectory() const
{
    return m_directory.path() / "rendered";
}

std::filesystem::path Fixtures::renderedLoopWav(std::size_t times) const
{
    auto wav = m_directory.path() / ("rendered-" + std::to_string(times) + ".wav");
    // The name holds the repeat count, so a file found here has the length asked for.
    if (std::filesystem::exists(wav))
        return wav;
    // mpg123 decodes its files one after another into the same output, gapless.
    std::vector<std::string> command { "mpg123", "-q", "-e", "f32", "-w", wav.string() };
    for (std::size_t time = 0; time < times; ++time)
        command.push_back((renderedLoopDirectory() / renderedLoop).string());
    if (runProgram(command, m_directory.path() / "mpg123.log").exitStatus != 0)
        throw std::runtime_error("mpg123 could not decode " + std::string(renderedLoop));
    return wav;
}

} // namespace tilebeat
