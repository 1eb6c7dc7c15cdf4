/*
 * Offers the settings in a property list as typed values looked up by key. Lookups and changes
 * work on the values held in memory, and synchronize is what writes them to disk.
 */
#include "platform/settings/DefaultsFile.h"

#include <cstdlib>

namespace tilebeat {

std::filesystem::path DefaultsFile::configurationDirectory()
{
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    auto* configuration = std::getenv("XDG_CONFIG_HOME");
    // An empty value fails this test too, as its first character is the terminating NUL.
    if (configuration && *configuration == '/')
        return std::filesystem::path(configuration) / "tilebeat";
    auto* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".config" / "tilebeat";
}

DefaultsFile::DefaultsFile(std::filesystem::path path)
    : m_file(std::move(path), "defaults")
{
}

std::optional<DefaultsValue> DefaultsFile::valueForKey(std::string_view key) const
{
    auto found = m_file.values().find(key);
    if (found == m_file.values().end())
        return std::nullopt;
    // A list or dictionary reads as absent here, though it stays among the values and is saved
    // with them.
    return std::visit(
        [](const auto& value) -> std::optional<DefaultsValue> {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind,
                              PropertyListArray> || std::is_same_v<Kind, PropertyListDictionary>)
                return std::nullopt;
            else
                return value;
        },
        found->second.content);
}

void DefaultsFile::setObject(const DefaultsValue& value, std::string_view key)
{
    m_file.values().insert_or_assign(std::string(key),
        std::visit([](const auto& content) { return PropertyListValue { content }; }, value));
}

void DefaultsFile::setURL(const std::optional<Url>& url, std::string_view key)
{
    // No URL removes the key, so that a later lookup finds nothing instead of an empty text.
    if (!url) {
        if (auto found = m_file.values().find(key); found != m_file.values().end())
            m_file.values().erase(found);
        return;
    }
    setObject(url->path(), key);
}

bool DefaultsFile::synchronize()
{
    return m_file.save();
}

} // namespace tilebeat
