#pragma once

#include "platform/core/ErrorOr.h"
#include "platform/core/ProcessWide.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tilebeat {

// A property list: texts, numbers and booleans, in lists and in dictionaries with text keys.
// Kinds that the application never reads (data, dates) are left out when a file is read.
struct PropertyListValue;
using PropertyListArray = std::vector<PropertyListValue>;
using PropertyListDictionary = std::map<std::string, PropertyListValue, std::less<>>;

struct PropertyListValue {
    std::variant<std::string, std::int64_t, double, bool, PropertyListArray, PropertyListDictionary> content;

    template<typename Kind> const Kind* as() const { return std::get_if<Kind>(&content); }
    bool operator==(const PropertyListValue&) const = default;
};

// Reads property-list files. Called on the main thread.
class PropertyListReader : public ProcessWide<PropertyListReader> {
public:
    virtual ~PropertyListReader() = default;

    // The top-level dictionary of the file at `path`; an error naming the problem when the file cannot
    // be read or parsed, or its top level is not a dictionary.
    [[nodiscard]] virtual ErrorOr<PropertyListDictionary> dictionaryWithContentsOfFile(
        std::string_view path) const = 0;
};

} // namespace tilebeat
