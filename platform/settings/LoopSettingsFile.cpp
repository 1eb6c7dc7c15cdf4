/*
 * Keeps the play mode, tempo and beats of each loop as a small dictionary in a property list.
 * Reading checks each part by itself, so a bad value costs that part and not the others. A change
 * edits a copy of the loop's stored entry, which keeps unknown keys, and puts it back; then it
 * saves, if the saving mode asks for that, and calls the listener.
 */
#include "platform/settings/LoopSettingsFile.h"

#include "platform/settings/DefaultsFile.h"

#include <cmath>
#include <limits>

namespace tilebeat {

namespace {

constexpr auto playModeKey = "playMode";
constexpr auto tempoKey = "tempo";
constexpr auto beatsKey = "beats";
// Far beyond any loop's, and small enough that whole beats of an hour-long loop still count in an int.
constexpr double highestTempo = 10000;
constexpr std::int64_t mostBeats = 1'000'000;

std::optional<PlayMode> playModeIn(const PropertyListValue& value)
{
    auto* name = value.as<std::string>();
    return name ? playModeNamed(*name) : std::nullopt;
}

std::optional<double> tempoIn(const PropertyListValue& value)
{
    // A whole tempo written as an integer is as good as a real one.
    std::optional<double> tempo;
    if (auto* real = value.as<double>())
        tempo = *real;
    else if (auto* whole = value.as<std::int64_t>())
        tempo = static_cast<double>(*whole);
    // NaN would pass both comparisons, so isfinite is what turns it away.
    if (!tempo || !std::isfinite(*tempo) || *tempo <= 0 || *tempo > highestTempo)
        return std::nullopt;
    return tempo;
}

std::optional<int> beatsIn(const PropertyListValue& value)
{
    auto* beats = value.as<std::int64_t>();
    // Checked while still 64 bits wide, so that the cast to int below cannot change the number.
    if (!beats || *beats < 1 || *beats > mostBeats)
        return std::nullopt;
    return static_cast<int>(*beats);
}

// A missing key and a value that the reader refuses both give nullopt.
template<typename Part>
std::optional<Part> partOf(const PropertyListDictionary& entry, const char* key,
    std::optional<Part> (*read)(const PropertyListValue&))
{
    auto found = entry.find(key);
    return found == entry.end() ? std::nullopt : read(found->second);
}

template<typename Part>
void storePart(PropertyListDictionary& entry, const char* key, const std::optional<Part>& part,
    PropertyListValue (*write)(const Part&))
{
    if (part)
        entry.insert_or_assign(key, write(*part));
    else
        entry.erase(key);
}

} // namespace

std::filesystem::path LoopSettingsFile::standardLocation()
{
    return DefaultsFile::configurationDirectory() / "loops.plist";
}

LoopSettingsFile::LoopSettingsFile(std::filesystem::path path, Saving saving)
    : m_file(std::move(path), "loop settings")
    , m_saving(saving)
{
}

LoopSetting LoopSettingsFile::settingOf(std::string_view loop) const
{
    auto found = m_file.values().find(loop);
    auto* entry = found == m_file.values().end() ? nullptr : found->second.as<PropertyListDictionary>();
    if (!entry)
        return {};
    return { partOf(*entry, playModeKey, playModeIn), partOf(*entry, tempoKey, tempoIn),
        partOf(*entry, beatsKey, beatsIn) };
}

void LoopSettingsFile::setSetting(std::string_view loop, const LoopSetting& setting)
{
    // Setting what is already there ends here, with no save and no call to the listener.
    if (settingOf(loop) == setting)
        return;
    auto& values = m_file.values();
    auto found = values.find(loop);
    PropertyListDictionary entry;
    if (found != values.end()) {
        if (auto* kept = found->second.as<PropertyListDictionary>())
            entry = *kept;
    }
    // Part is named because a lambda does not convert to the function pointer while the template
    // argument is still being deduced.
    storePart<PlayMode>(entry, playModeKey, setting.playMode,
        [](const PlayMode& mode) { return PropertyListValue { std::string(nameOf(mode)) }; });
    storePart<double>(
        entry, tempoKey, setting.tempo, [](const double& tempo) { return PropertyListValue { tempo }; });
    storePart<int>(entry, beatsKey, setting.beats,
        [](const int& beats) { return PropertyListValue { static_cast<std::int64_t>(beats) }; });
    // Once the last part is unset and no unknown key remains, the loop's entry goes too, so that
    // no empty dictionaries pile up in the file.
    if (entry.empty())
        values.erase(std::string(loop));
    else
        values.insert_or_assign(std::string(loop), PropertyListValue { std::move(entry) });
    // A failed save does not undo the change: it stays in memory, and the listener still hears of
    // it.
    if (m_saving == Saving::EveryChange)
        (void)save();
    if (m_changed)
        m_changed();
}

} // namespace tilebeat
