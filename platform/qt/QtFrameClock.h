#pragma once

// The frame clock on Qt: a timer at about 30 frames a second, which a playhead needs no faster.

#include "platform/core/FrameClock.h"

#include <QTimer>

namespace tilebeat {

class QtFrameClock final : public FrameClock {
public:
    QtFrameClock();

    void start(std::function<void()> tick) override;
    void stop() override { m_timer.stop(); }
    bool isRunning() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_tick;
};

} // namespace tilebeat
