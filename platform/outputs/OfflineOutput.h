#pragma once

#include "platform/audio/engine/OutputDriver.h"

#include <optional>

namespace tilebeat {

// An output that renders only when asked, as fast as the machine can: for writing a play to a file,
// and for measuring the graph. The thread that calls `pull` stands for the audio thread.
class OfflineOutput final : public OutputDriver {
public:
    // Pulled at the period the engine prefers.
    OfflineOutput() = default;
    // Pulled `periodFrames` at a time, as a sound card at that period is: the period it reports.
    explicit OfflineOutput(unsigned periodFrames)
        : m_pulledPeriodFrames(periodFrames)
    {
    }

    std::string name() const override { return "offline"; }
    unsigned sampleRate() const override { return preferredSampleRate; }
    unsigned periodFrames() const override { return m_periodFrames; }
    std::optional<Error> start(AudioRenderer& renderer, unsigned preferredPeriodFrames) override
    {
        m_renderer = &renderer;
        m_periodFrames = m_pulledPeriodFrames.value_or(preferredPeriodFrames);
        return std::nullopt;
    }
    void stop() override { m_renderer = nullptr; }

    // Renders the next `frames` frames; silence while the output is stopped.
    void pull(float* left, float* right, std::size_t frames);

private:
    std::optional<unsigned> m_pulledPeriodFrames;
    unsigned m_periodFrames = 1024;
    AudioRenderer* m_renderer = nullptr;
};

} // namespace tilebeat
