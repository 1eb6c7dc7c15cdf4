#include "platform/audio/DeviceOutput.h"

#include <RtAudio.h>
#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <mutex>

namespace tilebeat {

namespace {

constexpr RtAudio::Api apisInOrder[] = { RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA };

// ALSA prints its failures to standard error, for instance on a machine without a sound card.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...)
{
}

void silenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(ignoreAlsaMessage); });
}

std::unique_ptr<RtAudio> makeAudio(RtAudio::Api api)
{
    try {
        auto audio = std::make_unique<RtAudio>(api);
        audio->showWarnings(false);
        return audio;
    } catch (const RtAudioError&) {
        return nullptr;
    }
}

bool hasDevice(RtAudio& audio)
{
    try {
        return audio.getDeviceCount() > 0;
    } catch (const RtAudioError&) {
        return false;
    }
}

bool anyDeviceReachable()
{
    for (auto api : apisInOrder) {
        if (auto audio = makeAudio(api); audio && hasDevice(*audio))
            return true;
    }
    return false;
}

// RtAudio reports errors to a plain function, on the thread that met them: the output whose stream is
// opened or runs on that thread is found through these.
thread_local DeviceOutput* openingOnThisThread = nullptr;
thread_local DeviceOutput* runningOnThisThread = nullptr;

void reportError(RtAudioError::Type, const std::string& message)
{
    if (openingOnThisThread)
        openingOnThisThread->openFailed(message);
    else if (runningOnThisThread)
        runningOnThisThread->streamFailed();
}

} // namespace

ErrorOr<std::unique_ptr<OutputDriver>> DeviceOutput::open()
{
    silenceAlsa();
    for (auto api : apisInOrder) {
        auto audio = makeAudio(api);
        if (!audio || !hasDevice(*audio))
            continue;
        try {
            auto device = audio->getDefaultOutputDevice();
            auto info = audio->getDeviceInfo(device);
            if (!info.probed || info.outputChannels < 2)
                continue;
            auto& rates = info.sampleRates;
            bool takesPreferredRate
                = std::find(rates.begin(), rates.end(), preferredSampleRate) != rates.end();
            unsigned rate = takesPreferredRate || info.preferredSampleRate == 0 ? preferredSampleRate
                                                                                : info.preferredSampleRate;
            return std::unique_ptr<OutputDriver>(new DeviceOutput(std::move(audio), device, rate));
        } catch (const RtAudioError&) {
            continue;
        }
    }
    return Error { "no sound device was found" };
}

DeviceOutput::DeviceOutput(std::unique_ptr<RtAudio> audio, unsigned device, unsigned sampleRate)
    : OutputDriver(anyDeviceReachable)
    , m_audio(std::move(audio))
    , m_device(device)
    , m_sampleRate(sampleRate)
{
}

DeviceOutput::~DeviceOutput()
{
    stop();
}

std::string DeviceOutput::name() const
{
    return m_audio->getCurrentApi() == RtAudio::LINUX_PULSE ? "sound device (PulseAudio)"
                                                            : "sound device (ALSA)";
}

std::optional<Error> DeviceOutput::start(AudioRenderer& renderer, unsigned preferredPeriodFrames)
{
    stop();
    RtAudio::StreamParameters parameters;
    parameters.deviceId = m_device;
    parameters.nChannels = 2;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = "tilebeat";
    unsigned frames = preferredPeriodFrames;
    m_renderer = &renderer;
    m_lost = false;
    m_openError.clear();
    // With an error callback RtAudio reports failures there instead of throwing.
    openingOnThisThread = this;
    m_audio->openStream(
        &parameters, nullptr, RTAUDIO_FLOAT32, m_sampleRate, &frames, render, this, &options, reportError);
    if (m_audio->isStreamOpen()) {
        m_periodFrames = frames;
        m_audio->startStream();
    }
    openingOnThisThread = nullptr;
    if (!m_audio->isStreamOpen())
        return Error { "cannot open the sound device: " + m_openError };
    if (!m_audio->isStreamRunning()) {
        stop();
        return Error { "cannot start the sound device: " + m_openError };
    }
    return std::nullopt;
}

void DeviceOutput::stop()
{
    if (m_audio->isStreamRunning())
        m_audio->stopStream();
    if (m_audio->isStreamOpen())
        m_audio->closeStream();
}

void DeviceOutput::openFailed(const std::string& message)
{
    m_openError = message;
}

void DeviceOutput::streamFailed() noexcept
{
    // A running stream that fails, a write to a server that went away for one, has lost its output.
    m_lost = true;
    reportLost();
}

int DeviceOutput::render(void* output, void*, unsigned frames, double, unsigned, void* self)
{
    auto& device = *static_cast<DeviceOutput*>(self);
    runningOnThisThread = &device;
    // Ending the stream from its own thread keeps RtAudio from writing to a lost server in a loop.
    constexpr int abortStream = 2;
    if (device.m_lost)
        return abortStream;
    auto* left = static_cast<float*>(output);
    device.m_renderer->render(left, left + frames, frames);
    return 0;
}

} // namespace tilebeat
