#pragma once

#include "platform/audio/engine/AudioRenderer.h"
#include "platform/audio/engine/OutputEvents.h"
#include "platform/audio/engine/OutputWatcher.h"
#include "platform/core/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tilebeat {

// The library's sample rate: what outputs that have no rate of their own run at.
constexpr unsigned preferredSampleRate = 44100;

// Where the engine's sound goes: pulls the renderer one period at a time on a thread of its own.
// Called on the main thread. A driver whose output can go away reports the loss; the base then watches
// for the output's return and tells the events of both.
class OutputDriver {
public:
    virtual ~OutputDriver() = default;

    // Names the output in the log, for instance "JACK".
    virtual std::string name() const = 0;
    // The output's own rate; the engine decodes its loops for it.
    virtual unsigned sampleRate() const = 0;
    // The period the output runs at; the preferred one unless the output imposes its own.
    virtual unsigned periodFrames() const = 0;
    // Any thread, the audio thread included (an atomic read): frames from rendering a frame to its leaving
    // the speaker; 0 for an output that cannot tell.
    virtual std::uint32_t latencyFrames() const noexcept { return 0; }
    // The audio thread, while it renders: when the sound server began the cycle being rendered by its own
    // clock, in microseconds on std::chrono::steady_clock; 0 for an output that cannot tell.
    virtual std::int64_t cycleStartMicros() const noexcept { return 0; }

    // Starts pulling `renderer`, which must outlive `stop`. `preferredPeriodFrames` is the audio session's
    // preferred buffer.
    [[nodiscard]] virtual std::optional<Error> start(AudioRenderer& renderer, unsigned preferredPeriodFrames)
        = 0;
    // Returns once the renderer is no longer called.
    virtual void stop() = 0;

    // Virtual for a driver that wraps another one (a measuring one), which passes them on.
    virtual void setEvents(OutputEvents* events)
    {
        if (m_watcher)
            m_watcher->setEvents(events);
    }
    // The engine could not start again once the output was back: it is watched for again.
    virtual void restartFailed()
    {
        if (m_watcher)
            m_watcher->watchAgain();
    }

protected:
    OutputDriver() = default;
    // For an output that can go away: `isReachable` says whether it is back, on a thread of the base,
    // and may outlive the driver.
    explicit OutputDriver(std::function<bool()> isReachable)
        : m_watcher(std::make_unique<OutputWatcher>(std::move(isReachable)))
    {
    }

    // Any thread, the audio thread included: neither locks nor allocates.
    void reportLost() noexcept { m_watcher->outputLost(); }
    // For a listener that may outlive the driver.
    std::function<void()> lossReporter() const { return m_watcher->lossReporter(); }

private:
    std::unique_ptr<OutputWatcher> m_watcher;
};

} // namespace tilebeat
