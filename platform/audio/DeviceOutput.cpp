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

// RtAudio reports errors to a plain function: the output that runs is found through this.
std::mutex liveOutputLock;
OutputWatcher* liveOutputWatcher = nullptr;
std::string lastError;

int render(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* renderer)
{
    auto* left = static_cast<float*>(output);
    static_cast<AudioRenderer*>(renderer)->render(left, left + frames, frames);
    return 0;
}

void reportError(RtAudioError::Type type, const std::string& message)
{
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING)
        return;
    std::lock_guard guard(liveOutputLock);
    lastError = message;
    // A failure of a running stream means the device has gone.
    if (liveOutputWatcher)
        liveOutputWatcher->outputLost();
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
    : m_audio(std::move(audio))
    , m_device(device)
    , m_sampleRate(sampleRate)
    , m_watcher(*this, anyDeviceReachable)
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
    {
        std::lock_guard guard(liveOutputLock);
        lastError.clear();
    }
    // With an error callback RtAudio reports failures there instead of throwing.
    m_audio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, m_sampleRate, &frames, render, &renderer,
        &options, reportError);
    if (!m_audio->isStreamOpen()) {
        std::lock_guard guard(liveOutputLock);
        return Error { "cannot open the sound device: " + lastError };
    }
    m_periodFrames = frames;
    {
        std::lock_guard guard(liveOutputLock);
        liveOutputWatcher = &m_watcher;
    }
    m_audio->startStream();
    if (!m_audio->isStreamRunning()) {
        stop();
        return Error { "cannot start the sound device" };
    }
    return std::nullopt;
}

void DeviceOutput::stop()
{
    {
        std::lock_guard guard(liveOutputLock);
        liveOutputWatcher = nullptr;
    }
    if (m_audio->isStreamRunning())
        m_audio->stopStream();
    if (m_audio->isStreamOpen())
        m_audio->closeStream();
}

} // namespace tilebeat
