#pragma once

// The sound device output: the default output device through RtAudio, with PulseAudio's API (which
// PipeWire's Pulse server also answers), else ALSA's. The API is always named, so that RtAudio never
// becomes a second JACK client. A machine without sound has no device, and opening then fails.

#include "platform/audio/engine/OutputDriver.h"
#include "platform/core/ErrorOr.h"

#include <atomic>
#include <memory>

class RtAudio;

namespace tilebeat {

class DeviceOutput final : public OutputDriver {
public:
    static ErrorOr<std::unique_ptr<OutputDriver>> open();
    // Gives the device's streams tilebeat's icon and the music role on the PulseAudio server, which the
    // desktop's mixer shows. It sets this process's environment: call it before any thread starts.
    static void describeStreams();
    ~DeviceOutput() override;

    std::string name() const override;
    unsigned sampleRate() const override { return m_sampleRate; }
    unsigned periodFrames() const override { return m_periodFrames; }
    std::optional<Error> start(AudioRenderer&, unsigned preferredPeriodFrames) override;
    void stop() override;

    // What RtAudio reports: on the main thread while the stream opens, on the stream's thread once it runs.
    void openFailed(const std::string& message);
    void streamFailed() noexcept;

private:
    DeviceOutput(std::unique_ptr<RtAudio>, unsigned device, unsigned sampleRate);
    static int render(void* output, void*, unsigned frames, double, unsigned status, void* self);

    std::unique_ptr<RtAudio> m_audio;
    unsigned m_device;
    unsigned m_sampleRate;
    unsigned m_periodFrames = 0;
    AudioRenderer* m_renderer = nullptr;
    // Set on the stream's thread when the server or the device fails, until the stream is opened again.
    std::atomic<bool> m_lost = false;
    // What failed while the stream was opened, on the main thread.
    std::string m_openError;
};

} // namespace tilebeat
