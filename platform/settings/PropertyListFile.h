#pragma once

// A dictionary kept in an XML property-list file. The file is read once, when the object is made. Every
// `save` writes a temporary file next to it and renames it over the old one, so that a crash never leaves
// a half-written file; the temporary file of a write that a crash interrupted is removed by the next one.
// A file that cannot be parsed is moved aside as NAME.corrupt (or .corrupt.1, .corrupt.2, ... when that
// name is taken), with one warning on standard error, and the dictionary starts empty; it is never
// silently overwritten. Lists and dictionaries nested too deep are dropped with a warning.

#include "platform/core/ErrorOr.h"
#include "platform/core/PropertyList.h"

#include <filesystem>
#include <string>

namespace tilebeat {

class PropertyListFile final {
public:
    // `contents` names what the file holds in warnings ("defaults", "loop settings").
    PropertyListFile(std::filesystem::path, std::string contents);

    const PropertyListDictionary& values() const { return m_values; }
    PropertyListDictionary& values() { return m_values; }
    // Writes the dictionary to the file, which it replaces; false when that failed.
    [[nodiscard]] bool save() const;

private:
    enum class Saving {
        Allowed,
        // The file could not be parsed nor set aside: writing would destroy it.
        Refused,
    };

    void load();
    // Moves the unreadable file to the first free name of NAME.corrupt, .corrupt.1, ...
    [[nodiscard]] ErrorOr<std::filesystem::path> setAside() const;
    bool write(const std::string& content) const;
    // The temporary files of writes that did not end, which no process holds locked any more.
    void removeInterruptedWrites() const;

    std::filesystem::path m_path;
    std::string m_contents;
    PropertyListDictionary m_values;
    Saving m_saving = Saving::Allowed;
};

} // namespace tilebeat
