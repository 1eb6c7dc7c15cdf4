#pragma once

// The user's defaults on Linux: an XML property list, by default
// $XDG_CONFIG_HOME/tilebeat/defaults.plist (~/.config when the variable is unset or not absolute), read
// once and replaced whole by every `synchronize`, as a PropertyListFile is: an unreadable file is set
// aside as defaults.plist.corrupt. Values of kinds this interface does not offer (lists, dictionaries)
// are kept and written back unchanged.

#include "platform/core/UserDefaults.h"
#include "platform/settings/PropertyListFile.h"

#include <filesystem>

namespace tilebeat {

class DefaultsFile final : public UserDefaults {
public:
    // $XDG_CONFIG_HOME/tilebeat, where tilebeat keeps its files.
    static std::filesystem::path configurationDirectory();
    static std::filesystem::path standardLocation() { return configurationDirectory() / "defaults.plist"; }

    explicit DefaultsFile(std::filesystem::path);

    std::optional<DefaultsValue> valueForKey(std::string_view key) const override;
    void setObject(const DefaultsValue& value, std::string_view key) override;
    void setURL(const std::optional<Url>& url, std::string_view key) override;
    bool synchronize() override;

private:
    PropertyListFile m_file;
};

} // namespace tilebeat
