#pragma once

#include "platform/sound/LoopSettings.h"

#include <map>
#include <string>

namespace tilebeat {

// The loops' settings in memory, kept as the real file keeps them: a setting with no part is none.
struct FakeLoopSettings final : LoopSettings {
    LoopSetting settingOf(std::string_view loop) const override
    {
        auto found = settings.find(loop);
        return found == settings.end() ? LoopSetting {} : found->second;
    }
    void setSetting(std::string_view loop, const LoopSetting& setting) override
    {
        if (setting == LoopSetting {})
            settings.erase(std::string(loop));
        else
            settings.insert_or_assign(std::string(loop), setting);
    }

    std::map<std::string, LoopSetting, std::less<>> settings;
};

} // namespace tilebeat
