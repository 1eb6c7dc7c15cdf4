/*
 * Renders in real time on a thread started at construction, sleeping until each period is due,
 * until the preallocated buffers are full or a stop is asked for.
 */
#include "bench/PacedRecorder.h"

#include "bench/Measure.h"
#include "bench/RealTimeThread.h"

namespace tilebeat {

namespace {

// Time for the thread to start before the first period is due.
constexpr double startDelay = 0.02;

} // namespace

// Rounded down to whole periods, so that no pull passes the end: one second at 256 gives 44032
// frames. The thread is declared last and starts with the other members initialised.
PacedRecorder::PacedRecorder(LoopBank& bank, std::size_t periodFrames, double seconds)
    : m_bank(bank)
    , m_periodFrames(periodFrames)
    , m_left(static_cast<std::size_t>(seconds * sampleRate) / periodFrames * periodFrames)
    , m_right(m_left.size())
    , m_start(wallSeconds() + startDelay)
    , m_thread([this] { run(); })
{
}

PacedRecorder::~PacedRecorder()
{
    stop();
}

void PacedRecorder::stop()
{
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
}

void PacedRecorder::run()
{
    RealTimeThread realTime;
    for (std::size_t frame = 0; frame < m_left.size() && !m_stopping; frame += m_periodFrames) {
        sleepUntil(timeOf(static_cast<double>(frame)));
        m_bank.pull(m_left.data() + frame, m_right.data() + frame, m_periodFrames);
    }
}

} // namespace tilebeat
