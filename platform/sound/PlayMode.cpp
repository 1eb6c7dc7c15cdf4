/*
 * Both directions between play modes and their names read one table, so they cannot disagree.
 */
#include "platform/sound/PlayMode.h"

#include <array>
#include <utility>

namespace tilebeat {

namespace {

// A mode without a row here gets an empty name and cannot be looked up.
constexpr std::array<std::pair<PlayMode, std::string_view>, 4> names { {
    { PlayMode::Once, "once" },
    { PlayMode::Loop, "loop" },
    { PlayMode::Gate, "gate" },
    { PlayMode::Toggle, "toggle" },
} };

} // namespace

std::string_view nameOf(PlayMode mode)
{
    for (const auto& [each, name] : names) {
        if (each == mode)
            return name;
    }
    return {};
}

std::optional<PlayMode> playModeNamed(std::string_view name)
{
    // The match is exact: "Loop" gives none.
    for (const auto& [mode, each] : names) {
        if (each == name)
            return mode;
    }
    return std::nullopt;
}

} // namespace tilebeat
