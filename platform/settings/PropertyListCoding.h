#pragma once

// Property lists through libplist: XML in, XML out. Integers are read as signed 64-bit numbers; data
// and date values are left out. Binary property lists are refused before libplist sees them (Debian's
// libplist 2.2 aborts the process on some malformed ones), and so are files nested deeper than
// libplist and this reader can follow without running out of stack.

#include "platform/core/ErrorOr.h"
#include "platform/core/PropertyList.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tilebeat {

// Lists and dictionaries nested deeper than this inside the top-level dictionary are dropped: no
// setting is nested that deep, and a deeper file would only grow on every save.
constexpr std::size_t propertyListValueDepth = 8;

struct ParsedPropertyList {
    PropertyListDictionary dictionary;
    // How many values were dropped for being nested deeper than `propertyListValueDepth`.
    std::size_t droppedValues = 0;
};

// The top-level dictionary of an XML property list; an error naming the problem when the bytes are
// not one, or its top level is not a dictionary.
[[nodiscard]] ErrorOr<ParsedPropertyList> parsePropertyListDictionary(std::string_view bytes);
// The same, from the file at `path`; the error also says when the file cannot be read.
[[nodiscard]] ErrorOr<ParsedPropertyList> readPropertyListFile(const std::filesystem::path& path);
// The dictionary as an XML property list.
std::string xmlPropertyList(const PropertyListDictionary&);

} // namespace tilebeat
