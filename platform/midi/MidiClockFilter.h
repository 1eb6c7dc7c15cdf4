#pragma once

// Finds the tempo and the beat of a MIDI clock from the times its ticks arrive, through the jitter a
// cable, a driver and a busy sender add: a least-squares line through the recent ticks, whose slope is
// the tick's length and which places the beat between and after them. The line takes up to eight beats
// of ticks; within two it holds the tempo to a tenth of a BPM under a millisecond of jitter. Ticks that
// keep landing off the line are a new tempo, and the line starts again from them; a clock silent for a
// quarter of a beat is lost, and the beat goes on at its last tempo until ticks come again.
// The song position counts the ticks heard while the transport rolls: Start sets it to 0 at the next
// tick, Continue rolls on from where it stopped, a song position pointer moves it, and Stop holds it.
// A clock that runs without a Start rolls from its first tick.
// Used by one thread at a time; never allocates.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tilebeat {

class MidiClockFilter {
public:
    static constexpr int ticksPerBeat = 24;
    // Ticks farther than this from the line are not jitter.
    static constexpr double jitterSeconds = 0.0025;

    // A tick that arrived `seconds` after some fixed origin; ticks come in order.
    void tick(double seconds);
    void start();
    void resume();
    void stop();
    // `sixteenths` from the song's start, as a song position pointer gives them.
    void moveTo(std::uint16_t sixteenths);

    // The tempo as the line has it, once two ticks came.
    std::optional<double> beatsPerMinute() const;
    bool isRolling() const { return m_rolling; }
    // Ticks came in the last quarter of a beat before `seconds`.
    bool isRunningAt(double seconds) const;
    // The song position at `seconds`, in beats, once the tempo is known: as the line has it after the
    // last tick while the clock runs, and at the last tempo once it is lost. Held while stopped.
    std::optional<double> beatAt(double seconds) const;

private:
    static constexpr std::size_t windowTicks = 8 * ticksPerBeat;
    // This many ticks in a row off the line make a new tempo.
    static constexpr std::size_t ticksToJump = 3;
    static constexpr double lostAfterBeats = 0.25;

    void restartLine(const double* ticks, std::size_t count);
    void add(double seconds);
    void fit();

    // The recent ticks on the line, oldest first from `m_oldest`, in a ring.
    std::array<double, windowTicks> m_window {};
    std::size_t m_oldest = 0;
    std::size_t m_count = 0;
    // The line through them: the time it gives the last tick, and the tick's length.
    double m_lastTickOnLine = 0;
    std::optional<double> m_tickSeconds;
    // Ticks off the line, in a row.
    std::array<double, ticksToJump> m_offLine {};
    std::size_t m_offLineCount = 0;
    double m_lastTick = 0;

    bool m_rolling = true;
    // The song position of the next tick heard while rolling.
    std::int64_t m_nextSongTick = 0;
    // Start, Continue or a song position pointer told where the next tick is.
    bool m_positionGiven = false;
};

} // namespace tilebeat
