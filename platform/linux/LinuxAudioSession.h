#pragma once

#include "platform/sound/AudioSession.h"

namespace tilebeat {

// The process's audio session on the desktop. There is no system-wide session to negotiate with here:
// the category, mode and options are kept for whoever asks, and the preferred buffer becomes the output
// driver's period at the next engine start.
class LinuxAudioSession final : public AudioSession {
public:
    std::optional<Error> setCategory(AudioSessionCategory, AudioSessionMode, unsigned options) override;
    std::optional<Error> setAllowHapticsAndSystemSoundsDuringRecording(bool) override { return std::nullopt; }
    std::optional<Error> setPreferredIOBufferDuration(double seconds) override;
    double preferredIOBufferDuration() const override { return m_preferredIOBufferDuration; }
    std::optional<Error> setActive(bool active, unsigned options) override;

    AudioSessionCategory category() const { return m_category; }
    AudioSessionMode mode() const { return m_mode; }
    unsigned categoryOptions() const { return m_categoryOptions; }
    bool isActive() const { return m_active; }

private:
    AudioSessionCategory m_category = AudioSessionCategory::Ambient;
    AudioSessionMode m_mode = AudioSessionMode::Default;
    unsigned m_categoryOptions = 0;
    double m_preferredIOBufferDuration = 1024.0 / 44100;
    bool m_active = false;
};

} // namespace tilebeat
