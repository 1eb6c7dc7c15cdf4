/*
 * Applies a user's tempo setting to a loop and derives the key its settings are kept under.
 */
#include "platform/sound/LoopSettings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tilebeat {

LoopTempo tempoWithSetting(const LoopTempo& found, const LoopSetting& setting)
{
    if (!setting.hasTempo() || found.bpm <= 0)
        return found;
    // The length stays fixed and beats are whole, so the tempo may shift: 8 beats at 120 set to
    // 100 give 7 beats at 105.
    double minutes = found.beats / found.bpm;
    int beats = setting.beats ? *setting.beats
                              : std::max(1, static_cast<int>(std::lround(*setting.tempo * minutes)));
    return { beats / minutes, beats, TempoSource::Set };
}

std::string loopSettingsKey(const Url& file, bool bundled)
{
    // The name alone keeps the key independent of the directory.
    if (bundled)
        return file.lastPathComponent();
    return std::filesystem::absolute(file.path()).lexically_normal().string();
}

} // namespace tilebeat
