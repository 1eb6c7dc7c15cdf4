#pragma once

// The user's defaults on Linux: an XML property list, by default
// $XDG_CONFIG_HOME/tilebeat/defaults.plist (~/.config when the variable is unset or not absolute).
// The file is read once, when the object is made. Every `synchronize` writes a temporary file next to
// it and renames it over the old one, so that a crash never leaves a half-written file; the temporary
// file of a write that a crash interrupted is removed by the next one. A file that
// cannot be parsed is moved aside as defaults.plist.corrupt (or .corrupt.1, .corrupt.2, ... when that
// name is taken), with one warning on standard error, and the defaults start empty; it is never
// silently overwritten. Lists and dictionaries nested too deep are dropped with a warning. Values of kinds
// this interface does not offer (lists, dictionaries) are kept and written back unchanged.

#include "platform/core/ErrorOr.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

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
    enum class Saving {
        Allowed,
        // The file could not be parsed nor set aside: writing would destroy it.
        Refused,
    };

    void load();
    // Moves the unreadable file to the first free name of defaults.plist.corrupt, .corrupt.1, ...
    [[nodiscard]] ErrorOr<std::filesystem::path> setAside() const;
    bool write(const std::string& content) const;
    // The temporary files of writes that did not end, which no process holds locked any more.
    void removeInterruptedWrites() const;

    std::filesystem::path m_path;
    PropertyListDictionary m_values;
    Saving m_saving = Saving::Allowed;
};

} // namespace tilebeat
