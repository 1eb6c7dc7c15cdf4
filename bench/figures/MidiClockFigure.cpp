// MIDI clock followed at 120 BPM through a millisecond of jitter: how many beats the tempo line takes
// to lock, and how far its tempo and beat stray once locked, over many clocks from a seeded sender.

#include "bench/Figures.h"
#include "platform/midi/MidiClockFilter.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tilebeat {

namespace {

constexpr double beatsPerMinute = 120;
constexpr double jitterSeconds = 0.001;
// One clock for each seed from 0 to 499; the first label below spells out the 500.
constexpr int clocks = 500;
constexpr int beatsPerClock = 32;
constexpr double tempoGoal = 0.1;
constexpr double beatsToLockGoal = 2;

struct Followed {
    // The beat from which the tempo stayed within the goal and the beat within a millisecond.
    double beatsToLock = 0;
    // Taken from a fixed two beats on, whether or not the clock had locked by then.
    double worstTempoOnceLocked = 0;
    double worstBeatSecondsOnceLocked = 0;
};

// Feeds one filter 32 beats of jittered ticks and keeps both errors for every tick, since the lock
// can only be told looking back. The seed alone decides the jitter.
Followed follow(unsigned seed)
{
    constexpr int ticksPerBeat = MidiClockFilter::ticksPerBeat;
    MidiClockFilter filter;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-jitterSeconds, jitterSeconds);
    auto tickSeconds = 60 / (beatsPerMinute * ticksPerBeat);
    std::vector<double> tempoErrors;
    std::vector<double> beatErrors;
    for (int tick = 0; tick < beatsPerClock * ticksPerBeat; ++tick) {
        auto at = 10 + tick * tickSeconds;
        // The filter hears the jittered time but is asked for the beat at the even one, where the
        // true beat is exactly tick / ticksPerBeat.
        filter.tick(at + jitter(random));
        auto tempo = filter.beatsPerMinute();
        auto beat = filter.beatAt(at);
        // No tempo yet counts as infinitely wrong, so such a tick can never pass as locked.
        tempoErrors.push_back(tempo ? std::abs(*tempo - beatsPerMinute) : INFINITY);
        // From beats to seconds: 0.002 beats off at 120 BPM is 0.001 s.
        beatErrors.push_back(
            beat ? std::abs(*beat - double(tick) / ticksPerBeat) * 60 / beatsPerMinute : INFINITY);
    }
    Followed followed;
    // Walks back from the last tick to the start of the final unbroken run within both limits, so
    // one late stray moves the lock past it. If the last tick strays, the result is all 32 beats.
    auto lockedFrom = tempoErrors.size();
    while (lockedFrom > 0 && tempoErrors[lockedFrom - 1] <= tempoGoal && beatErrors[lockedFrom - 1] <= 0.001)
        --lockedFrom;
    followed.beatsToLock = static_cast<double>(lockedFrom) / ticksPerBeat;
    // Each clock must run longer than these two beats, or the searches below would dereference the
    // end.
    auto locked = static_cast<std::ptrdiff_t>(2 * ticksPerBeat);
    followed.worstTempoOnceLocked = *std::max_element(tempoErrors.begin() + locked, tempoErrors.end());
    followed.worstBeatSecondsOnceLocked = *std::max_element(beatErrors.begin() + locked, beatErrors.end());
    return followed;
}

// Sorts its own copy and rounds the index down: of 500 values, 0.5 gives index 249 and 1 gives
// 499, the largest. The values must not be empty.
double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

} // namespace

std::vector<Finding> measureMidiClock()
{
    std::vector<double> beatsToLock;
    std::vector<double> tempo;
    std::vector<double> beat;
    for (unsigned seed = 0; seed < clocks; ++seed) {
        auto followed = follow(seed);
        beatsToLock.push_back(followed.beatsToLock);
        tempo.push_back(followed.worstTempoOnceLocked);
        beat.push_back(followed.worstBeatSecondsOnceLocked * 1000);
    }
    // The goals are judged on the worst clock, so a single one that misses fails the finding.
    auto worstBeats = percentile(beatsToLock, 1);
    auto worstTempo = percentile(tempo, 1);
    return {
        { .figure = "27 MIDI clock lock",
            .label = "beats to lock, median (worst) of 500 clocks",
            .measured = { percentile(beatsToLock, 0.5), "beats" },
            .anchorName = "worst",
            .anchor = Measurement { worstBeats, "beats" },
            .goal = "<= 2 beats",
            .goalMet = worstBeats <= beatsToLockGoal },
        { .figure = "27 MIDI clock tempo",
            .label = "tempo error from two beats on, median (worst) of each clock's worst",
            .measured = { percentile(tempo, 0.5), "BPM" },
            .anchorName = "worst",
            .anchor = Measurement { worstTempo, "BPM" },
            .goal = "<= 0.1 BPM",
            .goalMet = worstTempo <= tempoGoal },
        { .figure = "27 MIDI clock beat",
            .label = "beat error from two beats on, median (worst) of each clock's worst",
            .measured = { percentile(beat, 0.5), "ms" },
            .anchorName = "worst",
            .anchor = Measurement { percentile(beat, 1), "ms" } },
    };
}

} // namespace tilebeat
