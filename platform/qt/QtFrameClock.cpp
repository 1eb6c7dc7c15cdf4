#include "platform/qt/QtFrameClock.h"

namespace tilebeat {

namespace {

constexpr int frameMilliseconds = 33;

} // namespace

QtFrameClock::QtFrameClock()
{
    m_timer.setInterval(frameMilliseconds);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The tick may stop the clock, or start it with another tick, which must not end this one.
        auto tick = m_tick;
        tick();
    });
}

void QtFrameClock::start(std::function<void()> tick)
{
    m_tick = std::move(tick);
    m_timer.start();
}

} // namespace tilebeat
