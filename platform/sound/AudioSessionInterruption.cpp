/*
 * Wraps an interruption type in a notification and posts it to the shared centre.
 */
#include "platform/sound/AudioSessionInterruption.h"

#include "platform/core/NotificationCenter.h"

namespace tilebeat {

void postAudioSessionInterruption(AudioSessionInterruptionType type)
{
    if (!NotificationCenter::isInstalled())
        return;
    // The type travels as a plain integer: Began is stored as 1, Ended as 0.
    NotificationCenter::shared().postNotification({ AVAudioSessionInterruptionNotification,
        PropertyListDictionary {
            { AVAudioSessionInterruptionTypeKey, { static_cast<std::int64_t>(type) } } } });
}

} // namespace tilebeat
