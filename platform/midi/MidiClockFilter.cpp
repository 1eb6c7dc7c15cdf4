/*
 * Each tick moves the song position while rolling, then either joins the fitted line or is held
 * aside as off it. Song position and line are separate state: start, resume, stop and moveTo leave
 * the line alone, so a transport change never loses the tempo. beatAt and beatsPerMinute do no
 * fitting; they read the tick length and line end that the last fit left.
 */
#include "platform/midi/MidiClockFilter.h"

#include <cmath>

namespace tilebeat {

void MidiClockFilter::tick(double seconds)
{
    // Asked before m_lastTick is overwritten below, since the silence is measured from the
    // previous tick.
    bool returning = m_tickSeconds && !isRunningAt(seconds);
    if (m_rolling) {
        // A clock back from silence, with no word of where its song went, goes on from where its beat
        // went on meanwhile.
        if (returning && !m_positionGiven)
            m_nextSongTick = std::llround(*beatAt(seconds) * ticksPerBeat);
        ++m_nextSongTick;
    }
    m_positionGiven = false;
    m_lastTick = seconds;

    // A lone tick gives no slope, so after a silence the old tick length stays until later ticks
    // are fitted.
    if (m_count == 0 || returning) {
        restartLine(&seconds, 1);
        return;
    }
    if (m_tickSeconds) {
        // The line's end stays put while ticks are held aside: with two held at 120 BPM, the next
        // is due 3 * 20.83 = 62.5 ms after it.
        auto expected = m_lastTickOnLine + static_cast<double>(m_offLineCount + 1) * *m_tickSeconds;
        if (std::abs(seconds - expected) > jitterSeconds) {
            m_offLine[m_offLineCount++] = seconds;
            if (m_offLineCount == ticksToJump)
                restartLine(m_offLine.data(), ticksToJump);
            return;
        }
    }
    // Ticks off the line and then back on it were jitter after all.
    for (std::size_t index = 0; index < m_offLineCount; ++index)
        add(m_offLine[index]);
    m_offLineCount = 0;
    add(seconds);
    fit();
}

void MidiClockFilter::start()
{
    m_rolling = true;
    m_nextSongTick = 0;
    m_positionGiven = true;
}

void MidiClockFilter::resume()
{
    m_rolling = true;
    m_positionGiven = true;
}

void MidiClockFilter::stop()
{
    m_rolling = false;
}

void MidiClockFilter::moveTo(std::uint16_t sixteenths)
{
    m_nextSongTick = std::int64_t(sixteenths) * ticksPerBeat / 4;
    m_positionGiven = true;
}

std::optional<double> MidiClockFilter::beatsPerMinute() const
{
    if (!m_tickSeconds)
        return std::nullopt;
    return 60 / (*m_tickSeconds * ticksPerBeat);
}

bool MidiClockFilter::isRunningAt(double seconds) const
{
    // Six tick lengths at the present tempo: 125 ms at 120 BPM.
    return m_count > 0 && m_tickSeconds
        && seconds - m_lastTick <= lostAfterBeats * ticksPerBeat * *m_tickSeconds;
}

std::optional<double> MidiClockFilter::beatAt(double seconds) const
{
    if (!m_rolling || !m_tickSeconds)
        return std::nullopt;
    auto ticksSinceLast = (seconds - m_lastTickOnLine) / *m_tickSeconds;
    // m_nextSongTick is one past the last tick heard: after Start's first tick it is 1, so that
    // tick lies at about beat 0.
    return (static_cast<double>(m_nextSongTick - 1) + ticksSinceLast) / ticksPerBeat;
}

void MidiClockFilter::restartLine(const double* ticks, std::size_t count)
{
    m_count = 0;
    m_oldest = 0;
    m_offLineCount = 0;
    for (std::size_t index = 0; index < count; ++index)
        add(ticks[index]);
    fit();
}

void MidiClockFilter::add(double seconds)
{
    if (m_count < windowTicks) {
        m_window[(m_oldest + m_count++) % windowTicks] = seconds;
        return;
    }
    m_window[m_oldest] = seconds;
    m_oldest = (m_oldest + 1) % windowTicks;
}

void MidiClockFilter::fit()
{
    // Times are taken from the oldest tick's, which keeps their sums exact enough over hours.
    auto first = m_window[m_oldest];
    auto at = [&](std::size_t index) { return m_window[(m_oldest + index) % windowTicks] - first; };
    auto count = static_cast<double>(m_count);
    auto meanIndex = (count - 1) / 2;
    double meanTime = 0;
    for (std::size_t index = 0; index < m_count; ++index)
        meanTime += at(index);
    meanTime /= count;
    double covariance = 0;
    double variance = 0;
    for (std::size_t index = 0; index < m_count; ++index) {
        auto offset = static_cast<double>(index) - meanIndex;
        covariance += offset * (at(index) - meanTime);
        variance += offset * offset;
    }
    // One tick, or ticks at one instant, give no length: the last one stays.
    if (variance > 0 && covariance > 0)
        m_tickSeconds = covariance / variance;
    auto slope = m_tickSeconds.value_or(0);
    // The line's own time for the newest tick: ticks at 0, 21 and 41 ms have slope 20.5 and mean
    // 20.67, so it ends at 41.17.
    m_lastTickOnLine = first + meanTime + slope * (count - 1 - meanIndex);
}

} // namespace tilebeat
