#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tilebeat {

// Where a loop's tempo came from, the most trusted first.
enum class TempoSource {
    Set, // by the user, for that loop
    Tag, // the file's own metadata
    Name, // a number followed by "bpm" in the file's name
    Detected, // whole bars whose beats the loop's onsets fall on
    Length, // whole bars of the most plausible tempo, from the length alone
};

// The word for a source in listings: "set", "tag", "name", "detected", "length".
std::string_view tempoSourceName(TempoSource);
std::optional<TempoSource> tempoSourceNamed(std::string_view);

// A loop's tempo, which always agrees with its length: `beats` beats of 60 / `bpm` seconds fill it.
struct LoopTempo {
    double bpm = 0;
    int beats = 0;
    TempoSource source = TempoSource::Length;

    bool operator==(const LoopTempo&) const = default;
};

// Finds a loop's tempo from its file and its sound. Called on any thread, one loop per call; it reads
// the file and listens to the whole loop, so keep it off the main thread.
class LoopTempoFinder {
public:
    virtual ~LoopTempoFinder() = default;

    // The loop in the file at `path`, whose frames, decoded whole at `sampleRate`, are `left` and `right`.
    virtual LoopTempo tempoOf(const std::string& path, std::span<const float> left,
        std::span<const float> right, unsigned sampleRate) const = 0;
};

} // namespace tilebeat
