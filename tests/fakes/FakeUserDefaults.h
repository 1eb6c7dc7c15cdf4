/*
 * Keeps preferences in memory: the setters change `values`, the lookups read it, and synchronize
 * copies it to `stored`, so a test can tell what was set from what was saved.
 */
#pragma once

#include "platform/core/UserDefaults.h"

#include <map>

namespace tilebeat {

struct FakeUserDefaults final : UserDefaults {
    std::optional<DefaultsValue> valueForKey(std::string_view key) const override
    {
        auto found = values.find(std::string(key));
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }
    void setObject(const DefaultsValue& value, std::string_view key) override
    {
        values[std::string(key)] = value;
    }
    void setURL(const std::optional<Url>& url, std::string_view key) override
    {
        // The URL is kept as its path; passing none removes the key, so a later lookup finds
        // nothing.
        if (url)
            values[std::string(key)] = url->path();
        else
            values.erase(std::string(key));
    }
    bool synchronize() override
    {
        ++synchronizeCount;
        // The whole map is replaced, so a key erased since the last call also leaves `stored`.
        stored = values;
        return true;
    }

    // The text under `key`, or none when the key is absent or holds another type.
    std::optional<std::string> textForKey(std::string_view key) const
    {
        auto value = valueForKey(key);
        if (!value || !std::holds_alternative<std::string>(*value))
            return std::nullopt;
        return std::get<std::string>(*value);
    }

    std::map<std::string, DefaultsValue, std::less<>> values;
    int synchronizeCount = 0;
    // What the last `synchronize` wrote.
    std::map<std::string, DefaultsValue, std::less<>> stored;
};

} // namespace tilebeat
