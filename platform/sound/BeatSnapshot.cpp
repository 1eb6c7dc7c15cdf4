/*
 * Carries a beat from the audio thread to a reader through separate atomics, without a lock. The
 * time doubles as the sign that a beat exists.
 */
#include "platform/sound/BeatSnapshot.h"

namespace tilebeat {

namespace {

// Longer than any period.
constexpr auto staleBeat = std::chrono::milliseconds(250);

} // namespace

void BeatSnapshot::take(std::optional<double> beat, double beatsPerMinute) noexcept
{
    if (!beat) {
        m_takenAt = 0;
        return;
    }
    m_beat = *beat;
    m_beatsPerMinute = beatsPerMinute;
    // Stored last, so a reader that sees the first time taken also finds its beat and tempo.
    m_takenAt = std::chrono::steady_clock::now().time_since_epoch().count();
}

std::optional<double> BeatSnapshot::beat() const
{
    auto takenAt = m_takenAt.load();
    if (takenAt == 0)
        return std::nullopt;
    auto since = std::chrono::steady_clock::now()
        - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(takenAt));
    if (since > staleBeat)
        return std::nullopt;
    // At 120 beats per minute, a beat taken 100 ms ago has moved on by 0.2.
    return m_beat.load()
        + std::chrono::duration<double, std::ratio<60>>(since).count() * m_beatsPerMinute.load();
}

} // namespace tilebeat
