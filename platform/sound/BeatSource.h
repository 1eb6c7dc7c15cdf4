#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tilebeat {

// A cycle the output is about to render, as a beat grid needs it to place its lines.
struct CycleTiming {
    // The cycle's first frame, counted from the output's start.
    std::uint64_t firstFrame = 0;
    std::size_t frames = 0;
    unsigned sampleRate = 0;
    // Frames between rendering a frame and its leaving the speaker.
    std::uint32_t latencyFrames = 0;
    // When the sound server began the cycle by its own clock (its filter of its wake-ups), in microseconds
    // on std::chrono::steady_clock; 0 for an output that cannot tell.
    std::int64_t startMicros = 0;
};

// Where a beat grid stands when a cycle's first frame leaves the speaker: the beats since the grid's
// origin (bar lines fall on whole multiples of the beats per bar) and the tempo over the cycle.
struct BeatPosition {
    double beat = 0;
    double beatsPerFrame = 0;
};

// A beat grid that quantised launches wait for: the sounding loop's own, or one shared with other
// programs and machines. Audio thread only: never allocates, locks or waits.
class BeatSource {
public:
    virtual ~BeatSource() = default;

    // None while the source gives no grid (nothing sounds, no peer, no timebase master, no clock).
    virtual std::optional<BeatPosition> position(const CycleTiming&) noexcept = 0;
};

} // namespace tilebeat
