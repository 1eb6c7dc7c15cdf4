/*
 * Passes reads and writes on to the wrapped defaults file and tells the listener when a write
 * altered what a key reads as. A setter reads the value before it writes, since the comparison
 * afterwards needs the old one.
 */
#include "platform/settings/SessionDefaults.h"

namespace tilebeat {

SessionDefaults::SessionDefaults(std::filesystem::path stateFile)
    : m_file(std::move(stateFile))
{
}

std::optional<DefaultsValue> SessionDefaults::valueForKey(std::string_view key) const
{
    return m_file.valueForKey(key);
}

void SessionDefaults::setObject(const DefaultsValue& value, std::string_view key)
{
    auto before = valueForKey(key);
    m_file.setObject(value, key);
    tellIfChanged(before, key);
}

void SessionDefaults::setURL(const std::optional<Url>& url, std::string_view key)
{
    auto before = valueForKey(key);
    m_file.setURL(url, key);
    tellIfChanged(before, key);
}

void SessionDefaults::tellIfChanged(const std::optional<DefaultsValue>& before, std::string_view key)
{
    // Compares what the key reads as now, so writing an equal value tells nobody.
    if (m_changed && valueForKey(key) != before)
        m_changed();
}

} // namespace tilebeat
