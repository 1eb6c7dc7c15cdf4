#pragma once

#include "platform/core/Error.h"
#include "platform/core/ProcessWide.h"

#include <optional>

namespace tilebeat {

enum class AudioSessionCategory {
    Ambient,
    Playback,
    PlayAndRecord,
};

enum class AudioSessionMode {
    Default,
};

// Option bits of a category.
enum AudioSessionCategoryOption : unsigned {
    AudioSessionCategoryOptionMixWithOthers = 1,
};

// The process's audio session: how its sound shares the output with other applications.
// Called on the main thread. Every setter reports a failure as an error.
class AudioSession : public ProcessWide<AudioSession> {
public:
    virtual ~AudioSession() = default;

    [[nodiscard]] virtual std::optional<Error> setCategory(
        AudioSessionCategory, AudioSessionMode, unsigned options)
        = 0;
    [[nodiscard]] virtual std::optional<Error> setAllowHapticsAndSystemSoundsDuringRecording(bool allowed)
        = 0;
    // The preferred length of one output period, in seconds; the output driver rounds it to frames.
    [[nodiscard]] virtual std::optional<Error> setPreferredIOBufferDuration(double seconds) = 0;
    virtual double preferredIOBufferDuration() const = 0;
    [[nodiscard]] virtual std::optional<Error> setActive(bool active, unsigned options) = 0;
};

} // namespace tilebeat
