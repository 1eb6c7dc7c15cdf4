#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/core/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tilebeat {

// A stored value keeps its type: a text stays a text, a number a number.
using DefaultsValue = std::variant<std::string, std::int64_t, double, bool>;

// The user's defaults: small values under text keys that outlive the process.
// Called on the main thread. Changes are kept in memory until `synchronize` writes them out.
class UserDefaults : public ProcessWide<UserDefaults> {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> valueForKey(std::string_view key) const = 0;
    virtual void setObject(const DefaultsValue& value, std::string_view key) = 0;
    // Stores a URL under `key`; with no URL the key is removed.
    virtual void setURL(const std::optional<Url>& url, std::string_view key) = 0;
    // Writes pending changes to storage; false when that failed.
    virtual bool synchronize() = 0;
};

} // namespace tilebeat
