#include "platform/outputs/DeviceOutput.h"

#include "platform/linux/UnixSocket.h"

#include <RtAudio.h>
#include <algorithm>
#include <alsa/asoundlib.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace tilebeat {

namespace {

struct FoundDevice {
    std::unique_ptr<RtAudio> audio;
    unsigned device;
    unsigned sampleRate;
};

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

// The default output device of `api`, when it is a stereo one.
std::optional<FoundDevice> findDevice(RtAudio::Api api)
{
    auto audio = makeAudio(api);
    if (!audio)
        return std::nullopt;
    try {
        if (audio->getDeviceCount() == 0)
            return std::nullopt;
        auto device = audio->getDefaultOutputDevice();
        auto info = audio->getDeviceInfo(device);
        if (!info.probed || info.outputChannels < 2)
            return std::nullopt;
        auto& rates = info.sampleRates;
        bool takesPreferredRate = std::find(rates.begin(), rates.end(), preferredSampleRate) != rates.end();
        unsigned rate = takesPreferredRate || info.preferredSampleRate == 0 ? preferredSampleRate
                                                                            : info.preferredSampleRate;
        return FoundDevice { std::move(audio), device, rate };
    } catch (const RtAudioError&) {
        return std::nullopt;
    }
}

// Just after its server went away, RtAudio's PulseAudio API may still list the device: the server's
// socket, where the usual one, tells.
bool pulseServerAnswers()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (std::getenv("PULSE_SERVER") || !runtime || !*runtime)
        return true;
    return unixSocketAnswers(std::filesystem::path(runtime) / "pulse" / "native");
}

std::optional<FoundDevice> findReachableDevice(RtAudio::Api api)
{
    if (api == RtAudio::LINUX_PULSE && !pulseServerAnswers())
        return std::nullopt;
    return findDevice(api);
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

void DeviceOutput::describeStreams()
{
    // RtAudio names its stream only "Playback". libpulse gives its client the properties of PULSE_PROP,
    // and the server gives each stream those of its client. The user's own come after, and win.
    std::string properties
        = "application.id=org.tilebeat.Tilebeat application.icon_name=org.tilebeat.Tilebeat media.role=music";
    if (const char* own = std::getenv("PULSE_PROP"))
        properties += std::string(" ") + own;
    setenv("PULSE_PROP", properties.c_str(), 1);
}

ErrorOr<std::unique_ptr<OutputDriver>> DeviceOutput::open()
{
    silenceAlsa();
    for (auto api : apisInOrder) {
        if (auto found = findReachableDevice(api))
            return std::unique_ptr<OutputDriver>(
                new DeviceOutput(std::move(found->audio), found->device, found->sampleRate));
    }
    return Error { "no sound device was found" };
}

DeviceOutput::DeviceOutput(std::unique_ptr<RtAudio> audio, unsigned device, unsigned sampleRate)
    : OutputDriver([api = audio->getCurrentApi()] { return findReachableDevice(api).has_value(); })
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
    // The default device may have another number once its server is back.
    try {
        m_device = m_audio->getDefaultOutputDevice();
    } catch (const RtAudioError&) {
    }
    parameters.deviceId = m_device;
    parameters.nChannels = 2;
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = "tilebeat";
    // Two periods: left to itself, the PulseAudio server buffers a sixth of a second.
    options.numberOfBuffers = 2;
    unsigned frames = preferredPeriodFrames;
    m_renderer = &renderer;
    m_lost = false;
    m_openError.clear();
    // RtAudio reports some failures to the error callback, and throws others.
    openingOnThisThread = this;
    try {
        m_audio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, m_sampleRate, &frames, render, this,
            &options, reportError);
        if (m_audio->isStreamOpen()) {
            m_periodFrames = frames;
            m_audio->startStream();
        }
    } catch (const RtAudioError& error) {
        m_openError = error.getMessage();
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
