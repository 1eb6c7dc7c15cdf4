/*
 * Converts the beat grid's settings to and from the user's defaults, and the quantise choice to a
 * number of beats. One table of words serves both writing and reading, so a stored word reads back
 * as the setting it came from. Reading begins with a default-built GridSettings and replaces only
 * the fields whose stored value passes its checks.
 */
#include "loops/GridSettings.h"

#include <array>
#include <utility>

namespace tilebeat {

namespace {

constexpr std::array<std::pair<Quantize, std::string_view>, 3> quantizeNames { {
    { Quantize::Off, "off" },
    { Quantize::Beat, "beat" },
    { Quantize::Bar, "bar" },
} };

// The value under `key`, when it is one of type `Value`.
template<typename Value> std::optional<Value> stored(const UserDefaults& defaults, const char* key)
{
    auto value = defaults.valueForKey(key);
    auto* typed = value ? std::get_if<Value>(&*value) : nullptr;
    return typed ? std::optional<Value>(*typed) : std::nullopt;
}

} // namespace

std::string_view quantizeName(Quantize quantize)
{
    for (const auto& [setting, name] : quantizeNames) {
        if (setting == quantize)
            return name;
    }
    return {};
}

std::optional<Quantize> quantizeNamed(std::string_view name)
{
    for (const auto& [setting, settingName] : quantizeNames) {
        if (settingName == name)
            return setting;
    }
    return std::nullopt;
}

unsigned GridSettings::beatsPerLine() const
{
    switch (quantize) {
    case Quantize::Off:
        return 0;
    case Quantize::Beat:
        return 1;
    case Quantize::Bar:
        // Neither storedIn nor LoopControls lets a value below 1 through, so the cast cannot wrap;
        // 4 beats per bar gives a line every 4 beats.
        return static_cast<unsigned>(beatsPerBar);
    }
    return 0;
}

GridSettings GridSettings::storedIn(const UserDefaults& defaults)
{
    GridSettings settings;
    settings.matchTempos = stored<bool>(defaults, matchTemposKey).value_or(settings.matchTempos);
    if (auto name = stored<std::string>(defaults, quantizeKey))
        settings.quantize = quantizeNamed(*name).value_or(settings.quantize);
    auto beats = stored<std::int64_t>(defaults, beatsPerBarKey);
    // The range is checked in 64 bits, before the narrowing: 4294967300 is refused here, where a
    // cast made first could turn it into 4.
    if (beats && *beats >= minimumBeatsPerBar && *beats <= maximumBeatsPerBar)
        settings.beatsPerBar = static_cast<int>(*beats);
    settings.legato = stored<bool>(defaults, legatoKey).value_or(settings.legato);
    return settings;
}

void GridSettings::store(UserDefaults& defaults) const
{
    defaults.setObject(matchTempos, matchTemposKey);
    defaults.setObject(std::string(quantizeName(quantize)), quantizeKey);
    // Written as the 64-bit type that storedIn asks for, since a value of another type reads as
    // missing.
    defaults.setObject(static_cast<std::int64_t>(beatsPerBar), beatsPerBarKey);
    defaults.setObject(legato, legatoKey);
    defaults.synchronize();
}

} // namespace tilebeat
