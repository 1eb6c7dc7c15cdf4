#include "platform/linux/LinuxAudioSession.h"

#include <cmath>
#include <string>

namespace tilebeat {

std::optional<Error> LinuxAudioSession::setCategory(
    AudioSessionCategory category, AudioSessionMode mode, unsigned options)
{
    m_category = category;
    m_mode = mode;
    m_categoryOptions = options;
    return std::nullopt;
}

std::optional<Error> LinuxAudioSession::setPreferredIOBufferDuration(double seconds)
{
    // From one frame to about a second: what an output driver can be asked for.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 1)
        return Error { "no output buffer lasts " + std::to_string(seconds) + " s" };
    m_preferredIOBufferDuration = seconds;
    return std::nullopt;
}

std::optional<Error> LinuxAudioSession::setActive(bool active, unsigned)
{
    m_active = active;
    return std::nullopt;
}

} // namespace tilebeat
