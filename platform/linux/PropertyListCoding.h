#pragma once

// Property lists through libplist: XML or binary in, XML out. Integers are read as signed 64-bit
// numbers; data and date values are left out.

#include "platform/core/PropertyList.h"

#include <optional>
#include <string>
#include <string_view>

namespace tilebeat {

// The top-level dictionary of a property list; none when the bytes do not parse, or the top level is
// not a dictionary.
std::optional<PropertyListDictionary> parsePropertyListDictionary(std::string_view bytes);
// The dictionary as an XML property list.
std::string xmlPropertyList(const PropertyListDictionary&);

} // namespace tilebeat
