#pragma once

// Pulls a loop bank on a thread of its own at the pace of a sound card, one period at a time, and keeps
// what it rendered: period k is rendered at `periodStart(k)` and fills frames k * period onwards.

#include "bench/LoopBank.h"

#include <atomic>
#include <thread>
#include <vector>

namespace tilebeat {

class PacedRecorder {
public:
    PacedRecorder(LoopBank&, std::size_t periodFrames, double seconds);
    ~PacedRecorder();
    PacedRecorder(const PacedRecorder&) = delete;
    PacedRecorder& operator=(const PacedRecorder&) = delete;

    // The stream's frame that the wall clock's `seconds` falls on.
    double frameAt(double seconds) const { return (seconds - m_start) * sampleRate; }
    // The wall-clock time at which frame `frame` of the stream is rendered.
    double timeOf(double frame) const { return m_start + frame / sampleRate; }
    std::size_t periodFrames() const { return m_periodFrames; }

    // Ends the recording; the recorded frames stay.
    void stop();
    const std::vector<float>& left() const { return m_left; }

    static constexpr double sampleRate = 44100;

private:
    void run();

    LoopBank& m_bank;
    std::size_t m_periodFrames;
    std::vector<float> m_left;
    std::vector<float> m_right;
    double m_start;
    std::atomic<bool> m_stopping = false;
    std::thread m_thread;
};

} // namespace tilebeat
