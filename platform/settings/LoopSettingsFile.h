#pragma once

// The user's settings of each loop in a property list: by default $XDG_CONFIG_HOME/tilebeat/loops.plist,
// a dictionary keyed as `loopSettingsKey` says whose values are dictionaries with the optional keys
// `playMode` ("once", "loop", "gate", "toggle"), `tempo` (beats per minute, a real above 0) and `beats` (an
// integer from 1). Read and replaced whole as a PropertyListFile is: an unreadable file is set aside as
// loops.plist.corrupt. A value that is not one of these is passed over, as if it were not there; keys
// this store does not know are kept and written back unchanged.

#include "platform/settings/PropertyListFile.h"
#include "platform/sound/LoopSettings.h"

#include <functional>

namespace tilebeat {

class LoopSettingsFile final : public LoopSettings {
public:
    enum class Saving {
        // Every change is written at once.
        EveryChange,
        // Changes stay in memory until `save`: a session's, or those of a tilebeat that may not save.
        WhenAsked,
    };

    static std::filesystem::path standardLocation();

    LoopSettingsFile(std::filesystem::path, Saving);

    LoopSetting settingOf(std::string_view loop) const override;
    void setSetting(std::string_view loop, const LoopSetting&) override;

    // Writes every setting to the file; false when that failed.
    [[nodiscard]] bool save() const { return m_file.save(); }
    // Told after every change of a setting.
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }

private:
    PropertyListFile m_file;
    Saving m_saving;
    std::function<void()> m_changed;
};

} // namespace tilebeat
