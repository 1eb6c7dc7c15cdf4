#pragma once

#include "platform/core/PropertyList.h"

namespace tilebeat {

// Property-list files by path, set by a test; any other path cannot be read.
struct FakePropertyListReader final : PropertyListReader {
    ErrorOr<PropertyListDictionary> dictionaryWithContentsOfFile(std::string_view path) const override
    {
        auto found = files.find(path);
        if (found == files.end())
            return Error { std::string(path) + ": No such file or directory" };
        return found->second;
    }

    std::map<std::string, PropertyListDictionary, std::less<>> files;
};

} // namespace tilebeat
