#pragma once

// The JACK output: the engine renders straight into the two output ports of the process's JACK client,
// at the server's rate and period. When the server goes away the engine is told, and told again once a
// server accepts clients.

#include "platform/audio/engine/OutputDriver.h"
#include "platform/core/ErrorOr.h"
#include "platform/jack/JackClient.h"

#include <atomic>
#include <memory>

namespace tilebeat {

class JackOutput final : public OutputDriver, private JackProcessHandler {
public:
    // Opens the process's JACK client; fails at once when no server runs, never starting one.
    static ErrorOr<std::unique_ptr<OutputDriver>> open();
    ~JackOutput() override;

    std::string name() const override { return "JACK"; }
    unsigned sampleRate() const override { return m_sampleRate; }
    unsigned periodFrames() const override { return m_periodFrames; }
    // The playback latency JACK gives the left port: the server's own and that of what it is connected to.
    std::uint32_t latencyFrames() const noexcept override { return m_latencyFrames.load(); }
    // The server's own time of the cycle's start, which its filter of the driver's wake-ups gives: the
    // callback itself may run a while later.
    std::int64_t cycleStartMicros() const noexcept override { return m_cycleStartMicros.load(); }
    std::optional<Error> start(AudioRenderer&, unsigned preferredPeriodFrames) override;
    void stop() override;

private:
    JackOutput();
    void process(jack_nframes_t frames) noexcept override;

    unsigned m_sampleRate = 0;
    unsigned m_periodFrames = 0;
    AudioRenderer* m_renderer = nullptr;
    // Whether the renderer may be called, and how many process callbacks are running.
    std::atomic<bool> m_rendering = false;
    std::atomic<int> m_callbacksInside = 0;
    std::atomic<std::uint32_t> m_latencyFrames = 0;
    std::atomic<std::int64_t> m_cycleStartMicros = 0;
};

} // namespace tilebeat
