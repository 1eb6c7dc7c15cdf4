#pragma once

// The beat that a sync source's audio thread last placed, for the main thread's beat indicator: rolled on
// from there at the tempo it had, by the steady clock. The indicator shows whole beats, so that a
// reading which mixes two neighbouring periods is as good as either. Never allocates, locks or waits.

#include <atomic>
#include <chrono>
#include <optional>

namespace tilebeat {

class BeatSnapshot {
public:
    // Audio thread: the beat now and its tempo, or none while there is no grid.
    void take(std::optional<double> beat, double beatsPerMinute) noexcept;
    // Main thread: the beat now; none without a grid, or when no beat was taken lately (the audio
    // thread has stopped).
    std::optional<double> beat() const;

private:
    std::atomic<double> m_beat = 0;
    std::atomic<double> m_beatsPerMinute = 0;
    // When the beat was taken on the steady clock; 0 while there is none.
    std::atomic<std::chrono::steady_clock::rep> m_takenAt = 0;
};

} // namespace tilebeat
