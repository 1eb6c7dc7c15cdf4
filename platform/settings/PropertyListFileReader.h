#pragma once

// Reads XML property-list files with libplist.

#include "platform/core/PropertyList.h"

namespace tilebeat {

class PropertyListFileReader final : public PropertyListReader {
public:
    ErrorOr<PropertyListDictionary> dictionaryWithContentsOfFile(std::string_view path) const override;
};

} // namespace tilebeat
