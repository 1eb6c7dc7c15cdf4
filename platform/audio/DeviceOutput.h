#pragma once

// The sound device output: the default output device through RtAudio, with PulseAudio's API (which
// PipeWire's Pulse server also answers), else ALSA's. The API is always named, so that RtAudio never
// becomes a second JACK client. A machine without sound has no device, and opening then fails.

#include "platform/audio/OutputDriver.h"
#include "platform/audio/OutputWatcher.h"
#include "platform/core/ErrorOr.h"

#include <memory>

class RtAudio;

namespace tilebeat {

class DeviceOutput final : public OutputDriver {
public:
    static ErrorOr<std::unique_ptr<OutputDriver>> open();
    ~DeviceOutput() override;

    std::string name() const override;
    unsigned sampleRate() const override { return m_sampleRate; }
    unsigned periodFrames() const override { return m_periodFrames; }
    std::optional<Error> start(AudioRenderer&, unsigned preferredPeriodFrames) override;
    void stop() override;
    void restartFailed() override { m_watcher.outputLost(); }

private:
    DeviceOutput(std::unique_ptr<RtAudio>, unsigned device, unsigned sampleRate);

    std::unique_ptr<RtAudio> m_audio;
    unsigned m_device;
    unsigned m_sampleRate;
    unsigned m_periodFrames = 0;
    OutputWatcher m_watcher;
};

} // namespace tilebeat
