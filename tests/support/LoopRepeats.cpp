/*
 * Makes loops whose repeats are easy to check and measures them in recorded sound. gridFrame says
 * where a repeat should begin at a playing rate; markerOnsets looks for the click of markedLoop
 * near each such place, and joinSteps compares the jumps between neighbouring samples at the joins
 * with those elsewhere.
 */
#include "tests/support/LoopRepeats.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tilebeat {

namespace {

constexpr unsigned sampleRate = 44100;
constexpr float markerPeak = 0.8f;
// The stretcher places a click within a hop of where it belongs, earlier or later.
constexpr std::size_t searchedBefore = 1500;
// Steps this close to a join count as the join's.
constexpr std::size_t joinReach = 512;

} // namespace

Signal markedLoop()
{
    Signal signal { sampleRate, 2, std::vector<float>(2 * markedLoopFrames) };
    // 882 frames are 20 ms; by then the decay is at about exp(-11), so the click ends without a
    // step of its own.
    for (std::size_t frame = 0; frame < 882; ++frame) {
        auto time = static_cast<double>(frame);
        auto sample = static_cast<float>(
            markerPeak * std::sin(2 * std::numbers::pi * 2000 * time / sampleRate) * std::exp(-time / 80.0));
        signal.samples[2 * (markerFrame + frame)] = sample;
        signal.samples[2 * (markerFrame + frame) + 1] = sample;
    }
    return signal;
}

Signal sineLoop()
{
    // Half a second of 1000 Hz is 500 whole cycles, so the end runs smoothly into the start.
    return sine(1000, sampleRate / 2);
}

Signal writtenOut(const Signal& loop, std::size_t times)
{
    Signal all { loop.sampleRate, loop.channels, {} };
    for (std::size_t time = 0; time < times; ++time)
        all.samples.insert(all.samples.end(), loop.samples.begin(), loop.samples.end());
    return all;
}

std::size_t gridFrame(std::size_t repeat, std::size_t loopFrames, double rate)
{
    // Rounded once from the whole distance, so errors do not add up: repeat 3 of 22050 frames at
    // rate 1.5 begins at 66150 / 1.5 = 44100.
    return static_cast<std::size_t>(std::llround(static_cast<double>(repeat * loopFrames) / rate));
}

std::vector<std::size_t> markerOnsets(const std::vector<float>& heard, double rate, std::size_t repeats)
{
    std::vector<std::size_t> onsets;
    auto markerAt = static_cast<std::size_t>(std::llround(markerFrame / rate));
    for (std::size_t repeat = 0; repeat < repeats; ++repeat) {
        auto from = gridFrame(repeat, markedLoopFrames, rate) + markerAt - searchedBefore;
        // The search runs to the end of `heard`: where a click is missing it gives the next one's
        // onset, or heard.size() when none follows.
        auto found = std::find_if(heard.begin() + static_cast<std::ptrdiff_t>(std::min(from, heard.size())),
            heard.end(), [](float sample) { return std::fabs(sample) >= markerPeak / 4; });
        onsets.push_back(static_cast<std::size_t>(found - heard.begin()));
    }
    return onsets;
}

JoinSteps joinSteps(const std::vector<float>& heard, std::size_t loopFrames, double rate)
{
    JoinSteps steps;
    std::size_t repeat = 1;
    for (std::size_t frame = joinReach; frame < heard.size(); ++frame) {
        // Keeps `repeat` at a join until 512 frames past it. For a join at 22050, frames 21538 to
        // 22562 count as the join's.
        while (gridFrame(repeat, loopFrames, rate) + joinReach < frame)
            ++repeat;
        auto join = gridFrame(repeat, loopFrames, rate);
        auto step = std::fabs(heard[frame] - heard[frame - 1]);
        auto& largest = frame + joinReach >= join ? steps.atJoins : steps.elsewhere;
        largest = std::max(largest, step);
    }
    return steps;
}

} // namespace tilebeat
