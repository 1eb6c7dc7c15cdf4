/*
 * Renders period after period on a thread of its own into two buffers that nobody reads. Starting
 * sets the period, the buffers and the flag before the thread exists, and stopping joins it, so
 * those settings never change under a running loop.
 */
#include "platform/outputs/NullOutput.h"

#include "platform/core/ThreadName.h"

#include <chrono>

namespace tilebeat {

NullOutput::~NullOutput()
{
    stop();
}

std::optional<Error> NullOutput::start(AudioRenderer& renderer, unsigned preferredPeriodFrames)
{
    stop();
    m_periodFrames = preferredPeriodFrames;
    m_left.assign(m_periodFrames, 0.0f);
    m_right.assign(m_periodFrames, 0.0f);
    m_stopping = false;
    m_thread = std::thread([this, &renderer] {
        nameThisThread("tb-null-out");
        run(renderer);
    });
    return std::nullopt;
}

void NullOutput::stop()
{
    if (!m_thread.joinable())
        return;
    // The loop sees the flag only after its sleep, so the join can take about a period.
    m_stopping = true;
    m_thread.join();
}

void NullOutput::run(AudioRenderer& renderer)
{
    using Clock = std::chrono::steady_clock;
    auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(m_periodFrames) / preferredSampleRate));
    // Deadlines follow the clock rather than the time each period took, so the pace does not drift.
    auto deadline = Clock::now();
    while (!m_stopping) {
        renderer.render(m_left.data(), m_right.data(), m_periodFrames);
        deadline += period;
        std::this_thread::sleep_until(deadline);
    }
}

} // namespace tilebeat
