#pragma once

#include "platform/audio/AudioRenderer.h"
#include "platform/core/Error.h"

#include <atomic>
#include <optional>
#include <string>

namespace tilebeat {

// The library's sample rate: what outputs that have no rate of their own run at.
constexpr unsigned preferredSampleRate = 44100;

// Told when the output goes away (the JACK server shut down, the device was unplugged) and when it is
// back. Called on a thread of the driver, never the audio thread.
class OutputEvents {
public:
    virtual ~OutputEvents() = default;
    virtual void outputLost() = 0;
    virtual void outputReturned() = 0;
};

// Where the engine's sound goes: pulls the renderer one period at a time on a thread of its own.
// Called on the main thread.
class OutputDriver {
public:
    virtual ~OutputDriver() = default;

    // Names the output in the log, for instance "JACK".
    virtual std::string name() const = 0;
    // The output's own rate; the engine decodes its loops for it.
    virtual unsigned sampleRate() const = 0;
    // The period the output runs at; the preferred one unless the output imposes its own.
    virtual unsigned periodFrames() const = 0;

    // Starts pulling `renderer`, which must outlive `stop`. `preferredPeriodFrames` is the audio session's
    // preferred buffer.
    virtual std::optional<Error> start(AudioRenderer& renderer, unsigned preferredPeriodFrames) = 0;
    // Returns once the renderer is no longer called.
    virtual void stop() = 0;
    // The engine could not start again once the output was back: the driver watches for it again.
    virtual void restartFailed() { }

    // Any thread may read them: drivers report from threads of their own.
    void setEvents(OutputEvents* events) { m_events = events; }
    OutputEvents* events() const { return m_events; }

private:
    std::atomic<OutputEvents*> m_events = nullptr;
};

} // namespace tilebeat
