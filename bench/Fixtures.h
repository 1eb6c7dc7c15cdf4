#pragma once

// The loops the benchmarks play, made when the benchmark starts: copies of the bundled loops, and a
// loop synthesised here whose first frame is a hit, so that its first output frame can be found.

#include "tests/support/TestAudio.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tilebeat {

class Fixtures {
public:
    // The loop the render and rate-change figures play.
    static constexpr auto renderedLoop = "s0.mp3";

    explicit Fixtures(std::filesystem::path bundledResources);

    // The bundled loops themselves, in loop order.
    std::vector<std::filesystem::path> bundledLoops() const;
    // A resources directory of `count` loops, s0.mp3 onwards: the bundled loops over and over.
    std::filesystem::path bankOf(std::size_t count) const;
    // A folder of a user's own loops: `ownLoopCount` loops of 2 to 8 s, made on the first call.
    std::filesystem::path ownLoops() const;
    static constexpr std::size_t ownLoopCount = 300;
    // A resources directory with one loop that opens on a hit at its first frame.
    std::filesystem::path tapLoop() const;
    // A resources directory of `count` copies of that loop.
    std::filesystem::path tapLoops(std::size_t count) const;
    // A resources directory with two loops of a steady 1 kHz tone, s0.mp3 and s1.mp3: never silent.
    std::filesystem::path toneLoops() const;
    // A resources directory with the rendered loop alone.
    std::filesystem::path renderedLoopDirectory() const;
    // The rendered loop decoded `times` over into one WAV file, for the command-line stretcher.
    std::filesystem::path renderedLoopWav(std::size_t times) const;
    // Where the programs run as anchors leave their output.
    std::filesystem::path scratch() const { return m_directory.path(); }

private:
    // A resources directory `name` of `count` loops, s0.mp3 onwards: `loops` over and over.
    std::filesystem::path copiesOf(
        const std::vector<std::filesystem::path>& loops, const std::string& name, std::size_t count) const;

    std::filesystem::path m_bundledResources;
    TemporaryDirectory m_directory;
};

} // namespace tilebeat
