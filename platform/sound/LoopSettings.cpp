#include "platform/sound/LoopSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace tilebeat {

namespace {

constexpr std::array playModes { PlayMode::Once, PlayMode::Loop, PlayMode::Gate, PlayMode::Toggle };

} // namespace

std::string_view playModeName(PlayMode mode)
{
    switch (mode) {
    case PlayMode::Once:
        return "once";
    case PlayMode::Loop:
        return "loop";
    case PlayMode::Gate:
        return "gate";
    case PlayMode::Toggle:
        return "toggle";
    }
    return "once";
}

std::optional<PlayMode> playModeNamed(std::string_view name)
{
    for (auto mode : playModes) {
        if (playModeName(mode) == name)
            return mode;
    }
    return std::nullopt;
}

LoopTempo tempoWithSetting(const LoopTempo& found, const LoopSetting& setting)
{
    if (!setting.hasTempo() || found.bpm <= 0)
        return found;
    double minutes = found.beats / found.bpm;
    int beats = setting.beats ? *setting.beats
                              : std::max(1, static_cast<int>(std::lround(*setting.tempo * minutes)));
    return { beats / minutes, beats, TempoSource::Set };
}

std::string loopSettingsKey(const Url& file, bool bundled)
{
    if (bundled)
        return file.lastPathComponent();
    return std::filesystem::absolute(file.path()).lexically_normal().string();
}

} // namespace tilebeat
