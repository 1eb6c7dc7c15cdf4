#pragma once

// Reads property-list files, XML or binary, with libplist.

#include "platform/core/PropertyList.h"

namespace tilebeat {

class PropertyListFileReader final : public PropertyListReader {
public:
    std::optional<PropertyListDictionary> dictionaryWithContentsOfFile(std::string_view path) const override;
};

} // namespace tilebeat
