#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/core/Url.h"
#include "platform/sound/LoopTempo.h"
#include "platform/sound/PlayMode.h"

#include <optional>
#include <string>
#include <string_view>

namespace tilebeat {

// What the user set for one loop; each part is optional.
struct LoopSetting {
    std::optional<PlayMode> playMode {};
    // Beats per minute, above 0.
    std::optional<double> tempo {};
    // At least 1.
    std::optional<int> beats {};

    bool hasTempo() const { return tempo || beats; }
    bool operator==(const LoopSetting&) const = default;
};

// The loop's tempo once the user's setting is taken over the one found (whose beats and tempo give its
// length), with the source Set. The tempo still fits the loop: set beats fill it, and a tempo alone
// becomes the nearest whole number of beats (at least one) at the tempo that makes them fill it.
LoopTempo tempoWithSetting(const LoopTempo& found, const LoopSetting&);

// The loop `file` is kept under in the settings: its absolute path, or for a loop that comes with
// tilebeat its file name, which stays the same wherever tilebeat is installed.
std::string loopSettingsKey(const Url& file, bool bundled);

// The user's settings of each loop, kept under `loopSettingsKey`. Main thread only.
class LoopSettings : public ProcessWide<LoopSettings> {
public:
    virtual ~LoopSettings() = default;

    // Nothing set, for a loop that has no settings.
    virtual LoopSetting settingOf(std::string_view loop) const = 0;
    // Keeps `setting` for the loop; a setting with no part removes the loop's settings.
    virtual void setSetting(std::string_view loop, const LoopSetting& setting) = 0;
};

} // namespace tilebeat
