#pragma once

// Defaults kept in memory until they are saved: a session manager's state while it runs tilebeat, and
// the user's settings in a second tilebeat beside the first, which never saves them. The file is an XML
// property list read and written as DefaultsFile does. Changes stay in memory until `save`: a session
// that is not saved must come back as it was saved last, so `synchronize` writes nothing.

#include "platform/settings/DefaultsFile.h"

#include <functional>

namespace tilebeat {

class SessionDefaults final : public UserDefaults {
public:
    explicit SessionDefaults(std::filesystem::path stateFile);

    std::optional<DefaultsValue> valueForKey(std::string_view key) const override;
    void setObject(const DefaultsValue& value, std::string_view key) override;
    void setURL(const std::optional<Url>& url, std::string_view key) override;
    bool synchronize() override { return true; }

    // Writes every value to the state file, which it replaces at once; false when that failed.
    [[nodiscard]] bool save() { return m_file.synchronize(); }
    // Told after every call that changed a value.
    void setChangeListener(std::function<void()> listener) { m_changed = std::move(listener); }

private:
    void tellIfChanged(const std::optional<DefaultsValue>& before, std::string_view key);

    DefaultsFile m_file;
    std::function<void()> m_changed;
};

} // namespace tilebeat
