/*
 * Renders silence for the JACK output while noting, once a cycle, the beat its source gives and
 * the cycle's start on the server's clock. A test calls cycles() for the notes, and sameCycles
 * matches them by that start time with what a recording client noted.
 */
#include "tests/support/GridReader.h"

#include "platform/jack/JackClient.h"

#include <algorithm>
#include <map>

namespace tilebeat {

// The 32768 entries are made here, so that render need not allocate; at 256 frames a cycle and
// 48000 Hz they last about 175 seconds.
GridReader::GridReader(BeatSource& source, unsigned sampleRate)
    : m_source(source)
    , m_sampleRate(sampleRate)
    , m_cycles(1 << 15)
{
}

void GridReader::render(float* left, float* right, std::size_t frames) noexcept
{
    std::fill_n(left, frames, 0.0F);
    std::fill_n(right, frames, 0.0F);
    // Asked in every cycle, also once the cycles kept are full.
    auto position = m_source.position({ m_firstFrame, frames, m_sampleRate, 0 });
    m_firstFrame += frames;
    auto count = m_count.load();
    if (count == m_cycles.size())
        return;
    m_cycles[count] = { jack_last_frame_time(JackClient::shared().handle()), position };
    // Raised after the entry is written, so that cycles() on another thread copies finished
    // entries only.
    m_count.store(count + 1);
}

std::vector<GridReader::Cycle> GridReader::cycles() const
{
    return { m_cycles.begin(), m_cycles.begin() + static_cast<std::ptrdiff_t>(m_count.load()) };
}

std::vector<std::pair<RecordingClient::Cycle, GridReader::Cycle>> sameCycles(
    const std::vector<RecordingClient::Cycle>& recorded, const std::vector<GridReader::Cycle>& read)
{
    std::map<jack_nframes_t, GridReader::Cycle> byTime;
    for (const auto& cycle : read)
        byTime[cycle.frameTime] = cycle;
    std::vector<std::pair<RecordingClient::Cycle, GridReader::Cycle>> same;
    for (const auto& cycle : recorded) {
        if (auto found = byTime.find(cycle.frameTime); found != byTime.end())
            same.emplace_back(cycle, found->second);
    }
    return same;
}

} // namespace tilebeat
