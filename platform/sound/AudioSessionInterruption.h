#pragma once

#include <cstdint>

namespace tilebeat {

// Posted to the notification centre when something else takes the audio output away from the
// application and when it gives it back. The user info holds the type under the key below.
constexpr auto AVAudioSessionInterruptionNotification = "AVAudioSessionInterruptionNotification";
constexpr auto AVAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";

enum class AudioSessionInterruptionType : std::int64_t {
    Ended = 0,
    Began = 1,
};

// Posts the interruption notification of `type` on the calling thread; does nothing while no
// notification centre is installed (the command line has none).
void postAudioSessionInterruption(AudioSessionInterruptionType type);

} // namespace tilebeat
